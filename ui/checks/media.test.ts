import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  PROBED_MIC_KEPT_MS,
  classifyMediaError,
  deviceLists,
  listDevices,
  probePermissions,
  takeProbedMic,
} from './media';
import { fakeStream, installFakeMedia, mediaError, type FakeMedia } from '../test/fakeMedia';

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

describe('probePermissions', () => {
  let media: FakeMedia;
  beforeEach(() => {
    media = installFakeMedia();
  });
  afterEach(() => media.uninstall());

  it('answers from one combined request, releases the camera at once and keeps the raw microphone a moment', async () => {
    vi.useFakeTimers();
    const stream = fakeStream(['video', 'audio']);
    media.getUserMedia.mockResolvedValueOnce(stream);
    await expect(probePermissions()).resolves.toEqual({ cam: 'granted', mic: 'granted' });
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    expect(media.getUserMedia).toHaveBeenCalledWith({
      video: true,
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
    expect(stream.getVideoTracks()[0]?.readyState).toBe('ended');
    expect(stream.getAudioTracks()[0]?.readyState).toBe('live');
    // Nobody takes it: released.
    vi.advanceTimersByTime(PROBED_MIC_KEPT_MS);
    expect(stream.getAudioTracks()[0]?.readyState).toBe('ended');
    expect(takeProbedMic(undefined)).toBeUndefined();
    vi.useRealTimers();
  });

  it.each([
    ['the default microphone', undefined, true],
    ['the selected microphone it opened', 'default', true],
    ['another selected microphone', 'usb-mic', false],
  ])('hands its microphone over once, when asked for %s', async (_case, wanted, handed) => {
    const stream = fakeStream(['video', 'audio']);
    media.getUserMedia.mockResolvedValueOnce(stream);
    await probePermissions();
    expect(takeProbedMic(wanted)).toBe(handed ? stream : undefined);
    expect(stream.getAudioTracks()[0]?.readyState).toBe(handed ? 'live' : 'ended');
    expect(takeProbedMic(wanted)).toBeUndefined();
  });

  it('asks each device separately after the combined request fails', async () => {
    const mic = fakeStream(['audio']);
    media.getUserMedia.mockImplementation(async (c?: MediaStreamConstraints) => {
      if (c?.video) throw mediaError('NotAllowedError');
      return mic;
    });
    await expect(probePermissions()).resolves.toEqual({ cam: 'denied', mic: 'granted' });
    expect(media.getUserMedia.mock.calls.map(([c]) => c)).toEqual([
      { video: true, audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } },
      { video: true },
      { audio: true },
    ]);
    expect(mic.getTracks()[0]?.readyState).toBe('ended');
  });

  it('sends both separate requests before either answers', async () => {
    media.getUserMedia.mockRejectedValueOnce(mediaError('NotReadableError'));
    media.getUserMedia.mockImplementation(() => new Promise(() => undefined));
    void probePermissions();
    await vi.waitFor(() => expect(media.getUserMedia).toHaveBeenCalledTimes(3));
  });

  it('reports unknown for both without media capture', async () => {
    media.uninstall();
    await expect(probePermissions()).resolves.toEqual({ cam: 'unknown', mic: 'unknown' });
  });
});

describe('device listing', () => {
  it('numbers unlabelled devices per kind; labelled ones keep their names and do not count', () => {
    const lists = deviceLists([
      { kind: 'videoinput', deviceId: 'c1', label: '' },
      { kind: 'audioinput', deviceId: 'm1', label: '' },
      { kind: 'videoinput', deviceId: 'c2', label: 'Built-in HD' },
      { kind: 'videoinput', deviceId: 'c3', label: '' },
      { kind: 'audiooutput', deviceId: 's1', label: '' },
      { kind: 'audiooutput', deviceId: 's1', label: '' },
      { kind: 'midi' as MediaDeviceKind, deviceId: 'x', label: 'Keys' },
    ]);
    expect(lists).toEqual({
      cameras: [
        { id: 'c1', label: 'Camera 1' },
        { id: 'c2', label: 'Built-in HD' },
        { id: 'c3', label: 'Camera 2' },
      ],
      mics: [{ id: 'm1', label: 'Microphone 1' }],
      speakers: [
        { id: 's1', label: 'Speaker 1' },
        { id: 's1', label: 'Speaker 2' },
      ],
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

  it('lets a running context go while hidden and takes it back on the next use', async () => {
    class FakeContext {
      state: AudioContextState = 'running';
      suspend = vi.fn(() => {
        this.state = 'suspended';
        return Promise.resolve();
      });
      resume = vi.fn(() => {
        this.state = 'running';
        return Promise.resolve();
      });
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { sharedAudioContext, suspendSharedAudio } = await import('./media');
    suspendSharedAudio(); // nothing made yet: nothing to let go
    const context = sharedAudioContext() as unknown as FakeContext;
    suspendSharedAudio();
    suspendSharedAudio();
    expect(context.suspend).toHaveBeenCalledTimes(1);
    expect(context.state).toBe('suspended');
    sharedAudioContext();
    expect(context.resume).toHaveBeenCalledTimes(1);
    expect(context.state).toBe('running');
  });

  it('keeps the context running while any hold lasts and suspends it with the last release', async () => {
    // A suspend takes effect later, as in an engine: the state reads "running" meanwhile.
    class FakeContext {
      state: AudioContextState = 'running';
      suspend = vi.fn(() => Promise.resolve());
      resume = vi.fn(() => {
        this.state = 'running';
        return Promise.resolve();
      });
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { holdSharedAudio } = await import('./media');
    const first = holdSharedAudio();
    const second = holdSharedAudio();
    const context = first.context as unknown as FakeContext;
    expect(second.context).toBe(first.context);
    first.release();
    first.release(); // a second release of the same hold counts once
    expect(context.suspend).not.toHaveBeenCalled();
    second.release();
    expect(context.suspend).toHaveBeenCalledTimes(1);
    // Held again before the suspend took effect: it is asked back all the same.
    const third = holdSharedAudio();
    expect(context.resume).toHaveBeenCalledTimes(1);
    third.release();
    expect(context.suspend).toHaveBeenCalledTimes(2);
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
