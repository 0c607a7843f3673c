import { afterEach, describe, expect, it, vi } from 'vitest';
import { mediaError } from '../test/fakeMedia';

/** A fresh page (its own shared audio context) whose AudioContext is `Context`. */
async function freshPage(Context: unknown) {
  vi.resetModules();
  vi.stubGlobal('AudioContext', Context);
  return import('./speaker');
}

function contextThat(state: AudioContextState, resume: () => Promise<void>) {
  return class {
    state = state;
    resume = resume;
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

  it('lets the output go again when asked while the page is hidden', async () => {
    let state: AudioContextState = 'suspended';
    const suspend = vi.fn(() => {
      state = 'suspended';
      return Promise.resolve();
    });
    const { soundOutputReachable } = await freshPage(
      class {
        get state() {
          return state;
        }
        resume() {
          state = 'running';
          return Promise.resolve();
        }
        suspend = suspend;
      },
    );
    const hidden = vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    expect(await soundOutputReachable()).toBe(true);
    expect(suspend).toHaveBeenCalledTimes(1);
    hidden.mockReturnValue(false);
    expect(await soundOutputReachable()).toBe(true);
    expect(suspend).toHaveBeenCalledTimes(1);
    hidden.mockRestore();
  });
});
