// The room's noise level: the median of the loudness readings in dBFS, and
// the record that says what it means.

import { recordFor, type CheckResult } from '../model/checks';

/** How long the room is listened to, from the first reading. */
export const LISTENING_MS = 2500;
export const READING_INTERVAL_MS = 50;
/** Longest the check waits for a microphone's first sound before taking it for silent. */
export const SILENCE_LIMIT_MS = 2 * LISTENING_MS;
export const NOISE_ANALYSER_SIZE = 2048;
/** Keeps log10 finite: complete silence reads as −140 dBFS. */
const FLOOR_OFFSET = 1e-7;

/** The reading at index floor(n / 2) of the sorted readings (the upper middle for even n); 0 for none. */
export function medianReading(readings: readonly number[]): number {
  if (readings.length === 0) return 0;
  const sorted = [...readings].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

/** Whole dBFS of an RMS amplitude; halves round towards +∞ (−44.5 → −44), as Math.round does. */
export function levelDb(amplitude: number): number {
  return Math.round(20 * Math.log10(amplitude + FLOOR_OFFSET));
}

const record = recordFor('noise');

export function noiseRecord(level: number): CheckResult {
  if (level > -45) return record('warn', "It's noisy in here. Others may pick it up.", level);
  if (level > -55) return record('pass', 'A little background noise, nothing major.', level);
  return record('pass', 'Nice and quiet in here.', level);
}

export const noiseChecking = (): CheckResult => record('checking', 'Checking…');
export const noiseListening = (): CheckResult => record('checking', 'Listening to the room…');
export const noiseNoAccess = (): CheckResult => record('skipped', 'Needs mic access.');
export const noiseFailed = (): CheckResult => record('skipped', "Couldn't sample the room.");
export const noiseNoSoundSystem = (): CheckResult => record('skipped', 'No sound system to listen with.');
export const noiseNoMic = (): CheckResult => record('skipped', 'No mic to hear the room with.');
export const noiseSilentMic = (): CheckResult =>
  record('warn', 'Your mic hears nothing at all. Is it muted?');
