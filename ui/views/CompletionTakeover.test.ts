import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTakeover, REPLAY_MS, type TakeoverPhase } from './CompletionTakeover';

describe('createTakeover', () => {
  let phase: TakeoverPhase;
  beforeEach(() => {
    vi.useFakeTimers();
    phase = null;
  });
  afterEach(() => vi.useRealTimers());

  it('goes in, out after the duration and away 450 ms later', () => {
    const t = createTakeover((p) => (phase = p));
    t.play();
    expect(phase).toBe('in');
    vi.advanceTimersByTime(1699);
    expect(phase).toBe('in');
    vi.advanceTimersByTime(1);
    expect(phase).toBe('out');
    vi.advanceTimersByTime(449);
    expect(phase).toBe('out');
    vi.advanceTimersByTime(1);
    expect(phase).toBeNull();
  });

  it('restarts from "in" on replay, so two replays 0.5 s apart end 1.95 s after the second', () => {
    const t = createTakeover((p) => (phase = p));
    t.play(REPLAY_MS);
    vi.advanceTimersByTime(500);
    t.play(REPLAY_MS);
    vi.advanceTimersByTime(1100); // the first replay would have faded out here
    expect(phase).toBe('in');
    vi.advanceTimersByTime(849);
    expect(phase).toBe('out');
    vi.advanceTimersByTime(1);
    expect(phase).toBeNull();
  });

  it('a replay during the fade-out shows it again', () => {
    const t = createTakeover((p) => (phase = p));
    t.play();
    vi.advanceTimersByTime(1800);
    expect(phase).toBe('out');
    t.play(REPLAY_MS);
    expect(phase).toBe('in');
    vi.advanceTimersByTime(200); // the old removal timer is gone
    expect(phase).toBe('in');
  });

  it('cancel leaves no timer behind; stop also removes the overlay', () => {
    const t = createTakeover((p) => (phase = p));
    t.play();
    t.cancel();
    expect(vi.getTimerCount()).toBe(0);
    expect(phase).toBe('in');
    t.play();
    t.stop();
    expect(vi.getTimerCount()).toBe(0);
    expect(phase).toBeNull();
  });
});
