import { afterEach, describe, expect, it, vi } from 'vitest';
import { mediaError } from '../test/fakeMedia';

/** A fresh page (its own shared audio context) whose AudioContext is `Context`. */
async function freshPage(Context: unknown) {
  vi.resetModules();
  vi.stubGlobal('AudioContext', Context);
  return import('./soundOutput');
}

function contextThat(state: AudioContextState, resume: () => Promise<void>) {
  return class {
    state = state;
    resume = resume;
    close() {
      this.state = 'closed';
      return Promise.resolve();
    }
  };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('soundOutputReachable', () => {
  it.each([
    ['no Web Audio at all', undefined, false],
    [
      'a context the engine cannot start',
      contextThat('suspended', () => Promise.reject(mediaError('InvalidStateError'))),
      false,
    ],
    ['a running context', contextThat('running', () => Promise.resolve()), true],
    [
      'a resume refused for want of a gesture',
      contextThat('suspended', () => Promise.reject(mediaError('NotAllowedError'))),
      true,
    ],
    ['a resume that stays pending', contextThat('suspended', () => new Promise<void>(() => undefined)), true],
  ])('%s → %s', async (_case, Context, reachable) => {
    vi.useFakeTimers();
    const { soundOutputReachable } = await freshPage(Context);
    const answer = soundOutputReachable();
    await vi.advanceTimersByTimeAsync(1000);
    expect(await answer).toBe(reachable);
  });

  it('lets the output go again after each probe: nothing plays after it', async () => {
    let state: AudioContextState = 'suspended';
    const close = vi.fn(() => {
      state = 'closed';
      return Promise.resolve();
    });
    const { soundOutputReachable } = await freshPage(
      class {
        get state() {
          return state;
        }
        constructor() {
          state = 'suspended';
        }
        resume() {
          state = 'running';
          return Promise.resolve();
        }
        close = close;
      },
    );
    for (const calls of [1, 2]) {
      expect(await soundOutputReachable()).toBe(true);
      // The context is let go a task after its last hold.
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(close).toHaveBeenCalledTimes(calls);
      expect(state).toBe('closed');
    }
  });
});
