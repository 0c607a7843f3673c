import { describe, expect, it } from 'vitest';
import { loudestChannel, MicChannels } from './micChannels';
import { rms } from './micLevels';

/** Four periods of 100 Hz at 48 kHz, `delay` samples late, `gain` times. */
const hum = (gain: number, delay = 0): Float32Array =>
  Float32Array.from({ length: 1920 }, (_, i) => gain * Math.sin((2 * Math.PI * 100 * (i - delay)) / 48000));
const silence = (): Float32Array => new Float32Array(1920);

describe('the loudest channel', () => {
  // Each reads the hum's level, 0.04 / √2; their mix reads 4 dB low, nothing,
  // and 6 dB low in the first three.
  it.each([
    ['a mono microphone, its second channel 4 ms behind', [hum(0.04), hum(0.04, 192)], 0.04],
    ['a pair in opposite phase', [hum(0.04), hum(-0.04)], 0.04],
    ['sound on the right channel only', [silence(), hum(0.04)], 0.04],
    ['sound on the left channel only', [hum(0.04), silence()], 0.04],
    ['a stereo microphone, the right louder', [hum(0.01), hum(0.04)], 0.04],
    ['nothing on either', [silence(), silence()], 0],
  ])('%s', (_, buffers, peak) => {
    const chosen = buffers[loudestChannel(buffers)] ?? silence();
    expect(rms(chosen)).toBeCloseTo(peak / Math.SQRT2, 3);
  });

  it('hears each channel through its own analyser and hands out the loudest', () => {
    const levels = [0.01, 0.04];
    const analysers: { output: number; fftSize: number }[] = [];
    const context = {
      createChannelSplitter: () => ({
        connect(analyser: { output: number }, output: number) {
          analyser.output = output;
        },
      }),
      createAnalyser() {
        const analyser = {
          output: -1,
          fftSize: 0,
          getFloatTimeDomainData: (samples: Float32Array) => samples.fill(levels[analyser.output] ?? 0),
        };
        analysers.push(analyser);
        return analyser;
      },
    } as unknown as BaseAudioContext;
    const source = { connect() {} } as unknown as AudioNode;
    const channels = new MicChannels(context, source, 512);
    expect(analysers.map((a) => [a.output, a.fftSize])).toEqual([
      [0, 512],
      [1, 512],
    ]);
    expect(channels.loudest()[0]).toBeCloseTo(0.04);
    expect(channels.analyser).toBe(analysers[1]);
    levels.reverse();
    expect(channels.loudest()[0]).toBeCloseTo(0.04);
    expect(channels.analyser).toBe(analysers[0]);
  });
});
