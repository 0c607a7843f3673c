import { describe, expect, it } from 'vitest';
import { levelDb, medianReading, noiseRecord } from './noiseLevel';

const amplitudeFor = (db: number) => 10 ** (db / 20) - 1e-7;

describe('noise level', () => {
  it.each([
    [-44.5, -44, 'warn', "It's noisy in here. Others may pick it up."],
    [-44.6, -45, 'pass', 'A little background noise, nothing major.'],
    [-54.5, -54, 'pass', 'A little background noise, nothing major.'],
    [-54.6, -55, 'pass', 'Nice and quiet in here.'],
    [-20, -20, 'warn', "It's noisy in here. Others may pick it up."],
  ])('a raw %f dBFS reads %i dB: %s', (raw, level, state, detail) => {
    expect(levelDb(amplitudeFor(raw))).toBe(level);
    expect(noiseRecord(level)).toEqual({
      id: 'noise',
      title: 'Background noise',
      state,
      detail,
      metric: level,
    });
  });

  it('reads silence as −140 dB and quiet', () => {
    expect(levelDb(0)).toBe(-140);
    expect(noiseRecord(-140).detail).toBe('Nice and quiet in here.');
  });

  it.each([
    [[], 0],
    [[0.3], 0.3],
    [[0.4, 0.1], 0.4], // the upper of two middles
    [[0.5, 0.1, 0.3], 0.3],
    [[10, 9, 2, 1], 9], // numeric, not text, order
  ])('median of %j is %f', (readings, median) => {
    expect(medianReading(readings)).toBe(median);
  });
});
