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

/**
 * How long exact silence after real audio lasts before the microphone counts
 * as gone: far longer than a gap in a live capture path, far shorter than
 * any listening.
 */
export const SIGNAL_LOST_MS = 500;

/** Tells which reads of one analyser hold real signal only. */
export class SignalStart {
  private firstSoundAt: number | undefined;
  private silentSince: number | undefined;

  constructor(private readonly windowSpanMs: number) {}

  /** Whether `samples`, read at `now` (ms), lie wholly after the first audio arrived. */
  admits(samples: ArrayLike<number>, now: number): boolean {
    if (this.firstSoundAt === undefined) {
      if (isExactSilence(samples)) return false;
      this.firstSoundAt = now;
    }
    return now - this.firstSoundAt >= this.windowSpanMs;
  }

  /**
   * Whether the audio has stopped: exact silence, read at `now`, for
   * `SIGNAL_LOST_MS` after real audio had arrived. When the sound server
   * restarts, WebKitGTK keeps the microphone's track live and unmuted and
   * hands the analyser nothing but zeros from then on.
   */
  lost(samples: ArrayLike<number>, now: number): boolean {
    if (this.firstSoundAt === undefined || !isExactSilence(samples)) {
      this.silentSince = undefined;
      return false;
    }
    this.silentSince ??= now;
    return now - this.silentSince >= SIGNAL_LOST_MS;
  }
}
