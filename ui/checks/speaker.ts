import { recordFor } from '../model/checks';
import { delay, holdRunningAudio } from './media';

/** D5 then A5, the second note entering 120 ms after the first. */
const NOTES = [587.33, 880] as const;
const NOTE_SPACING_S = 0.12;
/** Wall-clock time after which the tone has died away. */
export const TEST_TONE_MS = 950;
/** How long the output stays held past that: the tone starts only once a suspended context has resumed. */
const TONE_HOLD_MARGIN_MS = 500;

// Exponential ramps cannot start from or reach zero, so silence is 0.0001.
const SILENT = 0.0001;

/**
 * Plays the two-note test tone on the system's default output and resolves
 * once it has died away. Every call builds its own nodes, so repeated calls
 * overlap and mix instead of cutting each other off.
 */
export async function playTestTone(): Promise<void> {
  let release = (): void => undefined;
  try {
    // Played only once the output flows: a tone scheduled on a context whose
    // output stands still is never heard.
    const hold = await holdRunningAudio();
    release = hold.release;
    scheduleTone(hold.context);
  } catch {
    // No usable audio on this page. The user still gets asked and their
    // answer decides, so there is nothing to report here.
  }
  setTimeout(release, TEST_TONE_MS + TONE_HOLD_MARGIN_MS);
  await delay(TEST_TONE_MS);
}

function scheduleTone(ctx: BaseAudioContext): void {
  const t0 = ctx.currentTime;

  const master = ctx.createGain();
  master.gain.value = SILENT;
  master.connect(ctx.destination);
  master.gain.exponentialRampToValueAtTime(0.18, t0 + 0.02);
  master.gain.exponentialRampToValueAtTime(SILENT, t0 + 0.9);

  NOTES.forEach((frequency, i) => {
    const start = t0 + i * NOTE_SPACING_S;
    const osc = ctx.createOscillator();
    osc.type = 'sine';
    osc.frequency.value = frequency;
    const note = ctx.createGain();
    note.gain.value = SILENT;
    note.gain.exponentialRampToValueAtTime(0.6, start + 0.02);
    note.gain.exponentialRampToValueAtTime(SILENT, start + 0.6);
    osc.connect(note).connect(master);
    osc.start(start);
    osc.stop(start + 0.7);
  });
}

const record = recordFor('speaker');

/** The records the speaker check publishes. */
export const SPEAKER_UNTESTED = record('untested', 'Give the tone a listen and tell us if it lands.');
export const SPEAKER_HEARD = record('pass', 'You heard it. Speakers are good.');
export const SPEAKER_NOT_HEARD = record('fail', 'No sound? Check the output device and volume.');
/** Published instead of asking when no sound output can be reached. */
export const SPEAKER_NO_OUTPUT = record(
  'fail',
  'No sound output to play through. Is the sound system running?',
);
