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

  it('keeps the context running while any hold lasts and suspends it once the task of the last release is over', async () => {
    vi.useFakeTimers();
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
    second.release();
    expect(context.suspend).not.toHaveBeenCalled();
    vi.runAllTimers();
    expect(context.suspend).toHaveBeenCalledTimes(1);
    // Held again before the suspend took effect: it is asked back all the same.
    const third = holdSharedAudio();
    expect(context.resume).toHaveBeenCalledTimes(1);
    third.release();
    vi.runAllTimers();
    expect(context.suspend).toHaveBeenCalledTimes(2);
    vi.useRealTimers();
  });

  it('neither suspends nor resumes when a hold is released and another taken in the same task', async () => {
    vi.useFakeTimers();
    class FakeContext {
      state: AudioContextState = 'running';
      suspend = vi.fn(() => Promise.resolve());
      resume = vi.fn(() => Promise.resolve());
    }
    vi.stubGlobal('AudioContext', FakeContext);
    const { holdSharedAudio } = await import('./media');
    const waiting = holdSharedAudio();
    const context = waiting.context as unknown as FakeContext;
    waiting.release();
    const listening = holdSharedAudio(); // a restarted check's new run
    vi.runAllTimers();
    expect(context.suspend).not.toHaveBeenCalled();
    expect(context.resume).not.toHaveBeenCalled();
    listening.release();
    vi.runAllTimers();
    expect(context.suspend).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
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
