import { describe, expect, it } from 'vitest';
import { heardSpeech, inputLevel, meterHeights, summariseLevels } from './micLevels';

describe('speech verdict', () => {
  it.each([
    ['silence', 0, 0.01, false],
    ['quiet room, normal speech', 0.02, 0.2, true],
    ['noisy room, speech drowned', 0.1, 0.29, false],
    ['peak exactly at the loud line', 0.1, 0.3, false],
    ['loud on its own', 0.2, 0.31, true],
    ['above floor but a murmur', 0, 0.12, false],
    ['just above the murmur line', 0, 0.1201, true],
    ['exactly 3.5 × the floor', 0.04, 0.14, false],
  ])('%s (floor %f, peak %f) → heard %s', (_case, floor, peak, heard) => {
    expect(heardSpeech({ floor, peak })).toBe(heard);
  });

  it.each([
    [[], { floor: 0, peak: 0 }],
    [[0.5, 0.2], { floor: 0.2, peak: 0.5 }],
    // fewer than 12 levels: the window is the first three
    [[0.3, 0.2, 0.25, 0.01, 0.9], { floor: 0.2, peak: 0.9 }],
    // 16 levels: the window is the first four
    [[0.4, 0.4, 0.4, 0.05, ...Array(12).fill(0.01)], { floor: 0.05, peak: 0.4 }],
  ])('floor window of %j', (levels, summary) => {
    expect(summariseLevels(levels)).toEqual(summary);
  });
});

describe('levels and meter', () => {
  it('scales the RMS amplitude by five and caps it at one', () => {
    expect(inputLevel(new Float32Array(1024).fill(0.05))).toBeCloseTo(0.25, 6);
    expect(inputLevel(new Float32Array(1024).fill(-0.5))).toBe(1);
  });

  it('averages 32 bins per bar and never drops below 6 %', () => {
    const bins = new Uint8Array(512);
    bins.fill(255, 0, 32); // bar 0 full
    bins.fill(51, 32, 64); // bar 1 at 20 %
    const heights = meterHeights(bins);
    expect(heights).toHaveLength(16);
    expect(heights[0]).toBeCloseTo(100);
    expect(heights[1]).toBeCloseTo(20);
    expect(heights.slice(2).every((h) => h === 6)).toBe(true);
  });
});
