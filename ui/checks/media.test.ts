import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PROBED_MIC_KEPT_MS,
  classifyMediaError,
  deviceLists,
  keepProbedMic,
  listDevices,
  probeCamera,
  probeMicrophone,
  takeProbedMic,
} from './media';
import { fakeStream, installFakeMedia, isStopped, mediaError, type FakeMedia } from '../test/fakeMedia';

describe('classifyMediaError', () => {
  it.each([
    ['NotAllowedError', 'denied'],
    ['SecurityError', 'denied'],
    ['NotReadableError', 'granted'],
    ['NotFoundError', 'granted'],
    ['OverconstrainedError', 'granted'],
    ['AbortError', 'granted'],
    ['TypeError', 'unknown'],
    ['', 'unknown'],
  ])('%s → %s', (name, state) => {
    expect(classifyMediaError(mediaError(name))).toBe(state);
  });

  it('treats errors without a name as unknown', () => {
    expect(classifyMediaError('denied')).toBe('unknown');
    expect(classifyMediaError(null)).toBe('unknown');
    expect(classifyMediaError({ name: 42 })).toBe('unknown');
  });
});

describe('access probes', () => {
  let media: FakeMedia;
  beforeEach(() => {
    media = installFakeMedia();
  });
  afterEach(() => media.uninstall());

  const RAW_MIC = { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } };

  it('opens the raw microphone and hands its stream over live; a kept one is released unless taken in time', async () => {
    vi.useFakeTimers();
    const { state, stream } = await probeMicrophone();
    expect(state).toBe('granted');
    expect(media.getUserMedia).toHaveBeenCalledWith(RAW_MIC);
    if (!stream) throw new Error('no stream');
    expect(isStopped(stream)).toBe(false);
    keepProbedMic(stream);
    vi.advanceTimersByTime(PROBED_MIC_KEPT_MS);
    expect(isStopped(stream)).toBe(true);
    expect(takeProbedMic(undefined)).toBeUndefined();
    vi.useRealTimers();
  });

  it('releases the microphone kept before when another is kept', () => {
    const [first, second] = [fakeStream(['audio']), fakeStream(['audio'])];
    keepProbedMic(first);
    keepProbedMic(second);
    expect(isStopped(first)).toBe(true);
    expect(takeProbedMic(undefined)).toBe(second);
  });

  it.each([
    ['the default microphone', undefined, true],
    ['the selected microphone it opened', 'default', true],
    ['another selected microphone', 'usb-mic', false],
  ])('hands a kept microphone over once, when asked for %s', (_case, wanted, handed) => {
    const stream = fakeStream(['audio']);
    keepProbedMic(stream);
    expect(takeProbedMic(wanted)).toBe(handed ? stream : undefined);
    expect(stream.getAudioTracks()[0]?.readyState).toBe(handed ? 'live' : 'ended');
    expect(takeProbedMic(wanted)).toBeUndefined();
  });

  it('opens the camera only to release it at once', async () => {
    const camera = fakeStream(['video']);
    media.getUserMedia.mockResolvedValueOnce(camera);
    await expect(probeCamera()).resolves.toBe('granted');
    expect(media.getUserMedia).toHaveBeenCalledWith({ video: true });
    expect(isStopped(camera)).toBe(true);
  });

  it.each([
    ['NotAllowedError', 'denied'],
    ['NotReadableError', 'granted'],
    ['TypeError', 'unknown'],
  ])('reads a refusal with %s as %s, for either device', async (name, state) => {
    media.getUserMedia.mockRejectedValue(mediaError(name));
    await expect(probeCamera()).resolves.toBe(state);
    await expect(probeMicrophone()).resolves.toEqual({ state });
  });

  it('reports unknown for both without media capture', async () => {
    media.uninstall();
    await expect(probeCamera()).resolves.toBe('unknown');
    await expect(probeMicrophone()).resolves.toEqual({ state: 'unknown' });
  });
});

describe('device listing', () => {
  it('numbers unlabelled devices per kind and lists each device once; labelled ones keep their names and do not count', () => {
    const lists = deviceLists([
      { kind: 'videoinput', deviceId: 'c1', label: '' },
      { kind: 'audioinput', deviceId: 'm1', label: '' },
      { kind: 'videoinput', deviceId: 'c2', label: 'Built-in HD' },
      { kind: 'videoinput', deviceId: 'c3', label: '' },
      { kind: 'audiooutput', deviceId: 's1', label: '' },
      // Reported by two device providers: one device.
      { kind: 'audiooutput', deviceId: 's1', label: '' },
      { kind: 'videoinput', deviceId: 'c2', label: 'Built-in HD' },
      // Before access is granted ids are empty: these stay apart.
      { kind: 'audioinput', deviceId: '', label: '' },
      { kind: 'audioinput', deviceId: '', label: '' },
      { kind: 'midi' as MediaDeviceKind, deviceId: 'x', label: 'Keys' },
    ]);
    expect(lists).toEqual({
      cameras: [
        { id: 'c1', label: 'Camera 1' },
        { id: 'c2', label: 'Built-in HD' },
        { id: 'c3', label: 'Camera 2' },
      ],
      mics: [
        { id: 'm1', label: 'Microphone 1' },
        { id: '', label: 'Microphone 2' },
        { id: '', label: 'Microphone 3' },
      ],
      speakers: [{ id: 's1', label: 'Speaker 1' }],
    });
  });

  it('fails when the platform cannot list', async () => {
    const media = installFakeMedia();
    media.enumerateDevices.mockRejectedValueOnce(new Error('boom'));
    await expect(listDevices()).rejects.toThrow('boom');
    media.uninstall();
    await expect(listDevices()).rejects.toThrow();
  });
});

describe('sharedAudioContext', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it('creates one context per page and asks a suspended one to resume on every call', async () => {
    const resume = vi.fn(() => Promise.resolve());
    let created = 0;
    class FakeContext {
      state = 'suspended';
      resume = resume;
      constructor() {
        created++;
      }
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { sharedAudioContext } = await import('./media');
    const first = sharedAudioContext();
    expect(sharedAudioContext()).toBe(first);
    expect(created).toBe(1);
    expect(resume).toHaveBeenCalledTimes(2);
  });

  it('closes the context when let go and makes a new one on the next use', async () => {
    const made: FakeContext[] = [];
    class FakeContext {
      state: AudioContextState = 'running';
      close = vi.fn(() => {
        this.state = 'closed';
        return Promise.resolve();
      });
      constructor() {
        made.push(this);
      }
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { sharedAudioContext, closeSharedAudio } = await import('./media');
    closeSharedAudio(); // nothing made yet: nothing to let go
    const first = sharedAudioContext() as unknown as FakeContext;
    closeSharedAudio();
    closeSharedAudio();
    expect(first.close).toHaveBeenCalledTimes(1);
    const second = sharedAudioContext() as unknown as FakeContext;
    expect(second).not.toBe(first);
    expect(second.state).toBe('running');
    expect(made).toHaveLength(2);
  });

  it('keeps the context while any hold lasts and closes it once the task of the last release is over', async () => {
    vi.useFakeTimers();
    class FakeContext {
      state: AudioContextState = 'running';
      close = vi.fn(() => Promise.resolve());
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { holdSharedAudio } = await import('./media');
    const first = holdSharedAudio();
    const second = holdSharedAudio();
    const context = first.context as unknown as FakeContext;
    expect(second.context).toBe(first.context);
    first.release();
    first.release(); // a second release of the same hold counts once
    second.release();
    expect(context.close).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(context.close).toHaveBeenCalledTimes(1);
    // Held again later: a new context, let go in its turn.
    const third = holdSharedAudio();
    expect(third.context).not.toBe(first.context);
    third.release();
    vi.runAllTimers();
    expect((third.context as unknown as FakeContext).close).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('keeps the same context when a hold is released and another taken in the same task', async () => {
    vi.useFakeTimers();
    class FakeContext {
      state: AudioContextState = 'running';
      close = vi.fn(() => Promise.resolve());
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { holdSharedAudio } = await import('./media');
    const waiting = holdSharedAudio();
    const context = waiting.context as unknown as FakeContext;
    waiting.release();
    const listening = holdSharedAudio(); // a restarted check's new run
    vi.runAllTimers();
    expect(listening.context).toBe(waiting.context);
    expect(context.close).not.toHaveBeenCalled();
    listening.release();
    vi.runAllTimers();
    expect(context.close).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  describe('holdRunningAudio', () => {
    /** Contexts whose clocks stop at the given times (s); Infinity runs on. */
    function contextsStoppingAt(stops: number[]) {
      const made: { context: { currentTime: number; state: AudioContextState }; closed: boolean }[] = [];
      class FakeContext {
        state: AudioContextState = 'suspended';
        private readonly stop = stops[made.length] ?? Number.POSITIVE_INFINITY;
        private readonly started = performance.now();
        constructor() {
          made.push({ context: this, closed: false });
        }
        get currentTime() {
          return Math.min(this.stop, (performance.now() - this.started) / 1000);
        }
        resume() {
          this.state = 'running';
          return Promise.resolve();
        }
        close() {
          const entry = made.find((m) => m.context === this);
          if (entry) entry.closed = true;
          this.state = 'closed';
          return Promise.resolve();
        }
      }
      vi.stubGlobal('AudioContext', FakeContext);
      return made;
    }

    it.each([
      ['a context whose sound flows is used as it is', [Number.POSITIVE_INFINITY], 1],
      ['a context that stands still after its first buffer is replaced', [0.09], 2],
      ['after two that stand still the last is taken as it is', [0.09, 0.09, 0.09], 2],
    ])('%s', async (_case, stops, contexts) => {
      vi.useFakeTimers();
      const made = contextsStoppingAt(stops);
      const { holdRunningAudio } = await import('./media');
      const held = holdRunningAudio();
      await vi.advanceTimersByTimeAsync(10_000);
      const hold = await held;
      expect(made).toHaveLength(contexts);
      expect(hold.context).toBe(made[contexts - 1]?.context);
      expect(made.map((m) => m.closed)).toEqual(made.map((_, i) => i < contexts - 1));
      vi.useRealTimers();
    });

    it('hands a gesture-bound context over as it is and rejects when no sound device opens', async () => {
      let refusal = mediaError('NotAllowedError');
      class Refusing {
        state: AudioContextState = 'suspended';
        currentTime = 0;
        resume = () => Promise.reject(refusal);
        close = vi.fn(() => Promise.resolve());
      }
      vi.stubGlobal('AudioContext', Refusing);
      const { holdRunningAudio } = await import('./media');
      const hold = await holdRunningAudio();
      expect(hold.context.state).toBe('suspended');
      hold.release();
      refusal = mediaError('InvalidStateError');
      await expect(holdRunningAudio()).rejects.toMatchObject({ name: 'InvalidStateError' });
    });
  });

  it('falls back to the prefixed name and fails without Web Audio', async () => {
    class Prefixed {
      state = 'running';
    }
    vi.stubGlobal('AudioContext', undefined);
    vi.stubGlobal('webkitAudioContext', Prefixed);
    const { sharedAudioContext } = await import('./media');
    expect(sharedAudioContext()).toBeInstanceOf(Prefixed);

    vi.resetModules();
    vi.stubGlobal('webkitAudioContext', undefined);
    const fresh = await import('./media');
    expect(() => fresh.sharedAudioContext()).toThrow();
  });
});
