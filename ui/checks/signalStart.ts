// An analyser reads exact silence until the microphone's first audio has
// reached it, and its window holds nothing but that audio only one window
// later. Levels read before then describe the start-up of the audio path,
// not the room or the voice: a quiet floor of 0 taken from them would make
// any steady hum look like speech, and zeros would pull a median down.

/** Time one analyser window spans, in ms. */
export function windowMs(fftSize: number, sampleRate: number): number {
  return (1000 * fftSize) / sampleRate;
}

function isExactSilence(samples: ArrayLike<number>): boolean {
  for (let i = 0; i < samples.length; i++) if (samples[i] !== 0) return false;
  return true;
}

/** Tells which reads of one analyser hold real signal only. */
export class SignalStart {
  private firstSoundAt: number | undefined;

  constructor(private readonly windowSpanMs: number) {}

  /** Whether `samples`, read at `now` (ms), lie wholly after the first audio arrived. */
  admits(samples: ArrayLike<number>, now: number): boolean {
    if (this.firstSoundAt === undefined) {
      if (isExactSilence(samples)) return false;
      this.firstSoundAt = now;
    }
    return now - this.firstSoundAt >= this.windowSpanMs;
  }
}
