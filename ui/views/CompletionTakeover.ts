// Timing of the completion overlay: shown ("in") for a while, then fading
// ("out"), then removed. Playing again restarts it with fresh timers.

export type TakeoverPhase = 'in' | 'out' | null;

export const TAKEOVER_MS = 1700;
export const REPLAY_MS = 1500;
/** Long enough for the 0.42 s fade-out to finish before the overlay is removed. */
export const TAKEOVER_FADE_MS = 450;

export interface Takeover {
  play(durationMs?: number): void;
  /** Cancels pending timers without changing the phase. */
  cancel(): void;
  /** Cancels pending timers and removes the overlay at once. */
  stop(): void;
}

export function createTakeover(setPhase: (phase: TakeoverPhase) => void): Takeover {
  let timers: ReturnType<typeof setTimeout>[] = [];
  const cancel = (): void => {
    for (const t of timers) clearTimeout(t);
    timers = [];
  };
  return {
    play(durationMs = TAKEOVER_MS) {
      cancel();
      setPhase('in');
      timers = [
        setTimeout(() => setPhase('out'), durationMs),
        setTimeout(() => setPhase(null), durationMs + TAKEOVER_FADE_MS),
      ];
    },
    cancel,
    stop() {
      cancel();
      setPhase(null);
    },
  };
}
