// Levels of the microphone test: what one display frame reads from the
// analyser, what the meter shows, and whether speech was heard.

export const TEST_MS = 3000;
export const TEST_SECONDS = TEST_MS / 1000;
export const MIC_ANALYSER_SIZE = 1024;
export const METER_BARS = 16;
/** A freshly shown meter, and the quietest bar, sit at this height. */
export const METER_MIN_PERCENT = 6;

/** Root mean square of samples from −1 to 1; 0 for none. */
export function rms(samples: ArrayLike<number>): number {
  if (samples.length === 0) return 0;
  let squares = 0;
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i] ?? 0;
    squares += s * s;
  }
  return Math.sqrt(squares / samples.length);
}

/** The test's level of one frame of samples: five times their RMS amplitude, capped at 1. */
export function inputLevel(samples: ArrayLike<number>): number {
  return Math.min(1, 5 * rms(samples));
}

/** Bar heights in percent: bar k averages frequency bins 32k to 32k + 31. */
export function meterHeights(bins: ArrayLike<number>, bars = METER_BARS): number[] {
  const width = Math.floor(bins.length / bars);
  const heights: number[] = [];
  for (let k = 0; k < bars; k++) {
    let sum = 0;
    for (let i = k * width; i < (k + 1) * width; i++) sum += bins[i] ?? 0;
    const fill = width > 0 ? (100 * sum) / width / 255 : 0;
    heights.push(Math.max(METER_MIN_PERCENT, fill));
  }
  return heights;
}

export interface LevelSummary {
  floor: number;
  peak: number;
}

/** The quiet floor comes from the first quarter of the test (at least three frames). */
export function summariseLevels(levels: readonly number[]): LevelSummary {
  const window = levels.slice(0, Math.max(3, Math.floor(levels.length * 0.25)));
  const floor = window.length > 0 ? Math.min(...window) : 0;
  const peak = levels.reduce((max, level) => Math.max(level, max), 0);
  return { floor, peak };
}

/** Loud enough on its own, or clearly above the room and not merely a murmur. */
export function heardSpeech({ floor, peak }: LevelSummary): boolean {
  return peak > 0.3 || (peak > floor * 3.5 && peak > 0.12);
}
