// A microphone heard channel by channel. WebKitGTK carries each channel of
// a microphone to Web Audio on its own, and after a gap in the audio (a
// busy machine, the sound server restarting) one channel can run one or two
// render quanta (3 to 6 ms) behind the other for the rest of the capture.
// An analyser fed both hears their mix, in which the shifted copies of a
// mono microphone's sound partly cancel: a steady hum read 4 or 12 dB low.
// Microphones whose channels are in opposite phase (many laptops' pairs)
// mix to near silence, and one that has sound on one channel only mixes to
// half its level. The loudest channel holds the room in each case.

import { rms } from './micLevels';

/** The index of the buffer with the highest RMS amplitude; the first of equals, 0 for none. */
export function loudestChannel(buffers: readonly ArrayLike<number>[]): number {
  let loudest = 0;
  let loudestRms = -1;
  buffers.forEach((samples, index) => {
    const level = rms(samples);
    if (level > loudestRms) {
      loudest = index;
      loudestRms = level;
    }
  });
  return loudest;
}

interface Channel {
  readonly analyser: AnalyserNode;
  readonly samples: Float32Array<ArrayBuffer>;
}

export class MicChannels {
  /** A mono microphone's one channel (the second output is silent), or a stereo one's two. */
  private readonly channels: readonly [Channel, Channel];
  private chosen: Channel;

  /** Listens to `source`'s channels, each through an analyser of `fftSize` samples. */
  constructor(context: BaseAudioContext, source: AudioNode, fftSize: number) {
    const splitter = context.createChannelSplitter(2);
    source.connect(splitter);
    const channel = (output: number): Channel => {
      const analyser = context.createAnalyser();
      analyser.fftSize = fftSize;
      splitter.connect(analyser, output);
      return { analyser, samples: new Float32Array(fftSize) };
    };
    this.channels = [channel(0), channel(1)];
    this.chosen = this.channels[0];
  }

  /** The latest window of the loudest channel, in a buffer a later call reuses. */
  loudest(): Float32Array<ArrayBuffer> {
    for (const { analyser, samples } of this.channels) analyser.getFloatTimeDomainData(samples);
    this.chosen = this.channels[loudestChannel(this.channels.map((c) => c.samples))] ?? this.chosen;
    return this.chosen.samples;
  }

  /** The analyser of the channel the last `loudest()` chose. */
  get analyser(): AnalyserNode {
    return this.chosen.analyser;
  }
}
