import { vi } from 'vitest';

/** Fake timers that also drive display frames, the performance clock and dates: what a live meter and a countdown run on. */
export function useFakeFrameClock(): void {
  vi.useFakeTimers({
    toFake: [
      'setTimeout',
      'clearTimeout',
      'setInterval',
      'clearInterval',
      'requestAnimationFrame',
      'cancelAnimationFrame',
      'performance',
      'Date',
    ],
  });
}
