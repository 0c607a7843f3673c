import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startController, type Controller } from '../model/controller';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import { useFakeFrameClock } from '../test/frameClock';
import { MicTest, PLAYBACK_CAP_MS, micRestartKeys, runMicController } from './micController';
import { noiseRestartKeys, runNoiseCheck } from './noiseController';
import { installFakeAudio, installFakeMedia, isStopped, mediaError, type FakeMedia } from '../test/fakeMedia';

class FakeRecorder {
  static created: FakeRecorder[] = [];
  state: RecordingState = 'inactive';
  mimeType = 'audio/ogg';
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(readonly stream: MediaStream) {
    FakeRecorder.created.push(this);
  }
  start() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    setTimeout(() => {
      this.ondataavailable?.({ data: new Blob(['voice']) });
      this.ondataavailable?.({ data: new Blob([]) });
      this.onstop?.();
    }, 20);
  }
}

class FakeAudio {
  static played: string[] = [];
  static last: FakeAudio | undefined;
  onended: (() => void) | null = null;
  onerror: (() => void) | null = null;
  paused = false;
  constructor(readonly src: string) {
    FakeAudio.last = this;
  }
  play() {
    FakeAudio.played.push(this.src);
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
}

const audio = installFakeAudio();

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let test: MicTest;
let view: { testing: boolean; countdown: number; meterFrames: number };
let controller: Controller;

beforeEach(() => {
  useFakeFrameClock();
  native = installFakeNative();
  media = installFakeMedia();
  store = createAppStore(native);
  view = { testing: false, countdown: 0, meterFrames: 0 };
  test = new MicTest(store, {
    setTesting: (t) => (view.testing = t),
    setCountdown: (n) => (view.countdown = n),
    drawMeter: () => view.meterFrames++,
  });
  controller = startController(store, micRestartKeys, (_mark, s) => runMicController(s, test));
  store.getState().setPerms('granted', 'granted');
  audio.amplitude = () => 0;
  audio.soundAfterMs = undefined;
  FakeRecorder.created = [];
  FakeAudio.played = [];
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  vi.stubGlobal('Audio', FakeAudio);
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:rec');
  vi.spyOn(URL, 'revokeObjectURL').mockReturnValue(undefined);
});
afterEach(() => {
  controller.stop();
  test.abort();
  vi.useRealTimers();
  vi.stubGlobal('MediaRecorder', undefined);
  media.uninstall();
  native.uninstall();
});

const mic = () => store.getState().results.mic;
const streamOf = (i = 0) => media.getUserMedia.mock.results[i]?.value as Promise<MediaStream>;

describe('microphone controller', () => {
  it('waits for access, then for the user', () => {
    store.getState().runPreflight();
    expect(mic()).toMatchObject({ state: 'checking', detail: 'Checking…' });
    store.getState().setPerms('granted', 'denied');
    expect(mic()).toMatchObject({
      state: 'needs-permission',
      detail: "Mic's blocked. Switch it on so we can hear you.",
    });
    store.getState().setPerms(undefined, 'unknown');
    expect(mic()).toMatchObject({ state: 'untested', detail: 'Tap “Say something” to test your mic.' });
  });
});

describe('microphone test', () => {
  it('listens to the raw selected microphone for 3 s, then plays the recording and passes', async () => {
    store.getState().setDevices([], [{ id: 'mic-7', label: 'Headset' }], []);
    audio.amplitude = () => (Date.now() % 1000 < 500 ? 0.002 : 0.05); // pauses and words
    test.start();
    expect(mic()).toMatchObject({ state: 'untested', detail: 'Listening… say a few words.' });
    expect(store.getState().micTesting).toBe(true);
    expect(media.getUserMedia).toHaveBeenCalledWith({
      audio: {
        echoCancellation: false,
        noiseSuppression: false,
        autoGainControl: false,
        deviceId: { exact: 'mic-7' },
      },
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(view.countdown).toBe(2);
    expect(audio.analysers.at(-1)?.fftSize).toBe(1024);
    expect(audio.state).toBe('running');

    await vi.advanceTimersByTimeAsync(2000);
    // The recorder is stopping: no verdict yet, the microphone still open.
    expect(mic().state).toBe('untested');
    const frames = view.meterFrames;
    await vi.advanceTimersByTimeAsync(20);
    expect(view.meterFrames).toBe(frames); // the meter stopped with the end timer
    expect(FakeAudio.played).toEqual(['blob:rec']);
    expect(mic()).toMatchObject({ state: 'pass', detail: 'Heard you, loud and clear.' });
    expect(isStopped(await streamOf())).toBe(true);
    await vi.advanceTimersByTimeAsync(1); // the context is let go a task after its last hold
    expect(audio.state).toBe('closed'); // the playback does not use it
    expect([view.testing, view.countdown]).toEqual([false, 0]);
    expect(store.getState().micTesting).toBe(true); // until the playback is over
    FakeAudio.last?.onended?.();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().micTesting).toBe(false);
  });

  it.each([
    // About −30 dBFS of steady hum: above the murmur line, but nothing rises above the room.
    ['a steady hum with no speech', () => 0.03, 'warn'],
    ['speech in a quiet room', () => (Date.now() % 600 < 300 ? 0.002 : 0.05), 'pass'],
  ])('judges %s from the real signal, not the start-up silence', async (_case, amplitude, state) => {
    vi.stubGlobal('MediaRecorder', undefined);
    audio.soundAfterMs = 120; // the analyser reads exact zeros until the audio arrives
    audio.amplitude = amplitude;
    test.start();
    await vi.advanceTimersByTimeAsync(3000);
    expect(mic().state).toBe(state);
  });

  it('warns after silence, at once when there is no recorder', async () => {
    vi.stubGlobal('MediaRecorder', undefined);
    test.start();
    await vi.advanceTimersByTimeAsync(3000);
    expect(mic()).toMatchObject({
      state: 'warn',
      detail: 'We barely caught that. Is the mic muted, or try another input?',
    });
    expect(FakeAudio.played).toEqual([]);
  });

  it('survives a re-check and a preflight, and publishes its own verdict at the end', async () => {
    audio.amplitude = () => 0.2;
    test.start();
    await vi.advanceTimersByTimeAsync(1000);
    store.getState().recheck('mic');
    expect(mic().state).toBe('checking');
    store.getState().runPreflight();
    store.getState().setPerms('granted', 'granted');
    expect(mic().state).toBe('checking'); // the controller leaves a listening test alone
    expect(isStopped(await streamOf())).toBe(false);
    await vi.advanceTimersByTimeAsync(2100);
    expect(mic().state).toBe('pass');
  });

  describe('the noise check stays off the microphone while the recording plays back', () => {
    const speechThenPlayback = async () => {
      const noiseController = startController(store, noiseRestartKeys, runNoiseCheck);
      audio.amplitude = () => 0.2;
      await vi.advanceTimersByTimeAsync(2600); // the room has been measured once
      const before = media.getUserMedia.mock.calls.length;
      test.start();
      await vi.advanceTimersByTimeAsync(3020);
      expect(mic().state).toBe('pass');
      expect(FakeAudio.played).toEqual(['blob:rec']);
      return { noiseController, before };
    };
    const roomListens = (before: number) => media.getUserMedia.mock.calls.length - before - 1; // minus the test's own

    it.each([
      ['ends', (a: FakeAudio) => a.onended?.()],
      ['fails', (a: FakeAudio) => a.onerror?.()],
    ])('until the playback %s', async (_how, end) => {
      const { noiseController, before } = await speechThenPlayback();
      await vi.advanceTimersByTimeAsync(2000);
      expect(store.getState().micTesting).toBe(true);
      expect(roomListens(before)).toBe(0);
      end(FakeAudio.last!);
      await vi.advanceTimersByTimeAsync(0);
      expect(store.getState().micTesting).toBe(false);
      expect(roomListens(before)).toBe(1);
      noiseController.stop();
    });

    it('at most until the cap, which cuts the playback off', async () => {
      const { noiseController, before } = await speechThenPlayback();
      await vi.advanceTimersByTimeAsync(PLAYBACK_CAP_MS - 100);
      expect(roomListens(before)).toBe(0);
      await vi.advanceTimersByTimeAsync(100);
      expect(FakeAudio.last!.paused).toBe(true);
      expect(roomListens(before)).toBe(1);
      noiseController.stop();
    });

    it('a new test stops the old playback and keeps the microphone its own', async () => {
      const { noiseController, before } = await speechThenPlayback();
      const playing = FakeAudio.last!;
      test.start();
      await vi.advanceTimersByTimeAsync(0);
      expect(playing.paused).toBe(true);
      expect(store.getState().micTesting).toBe(true);
      expect(roomListens(before)).toBe(1); // only the new test's own request
      noiseController.stop();
    });
  });

  it('ignores a second press while listening', async () => {
    test.start();
    test.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['while listening', 1000],
    ['while the recorder stops', 3005],
  ])('stops without a verdict when the page is hidden %s', async (_when, at) => {
    audio.amplitude = () => 0.2;
    test.start();
    await vi.advanceTimersByTimeAsync(at);
    const before = mic();
    store.getState().setPaused(true);
    expect(store.getState().micTesting).toBe(false);
    expect(view.testing).toBe(false);
    expect(isStopped(await streamOf())).toBe(true);
    await vi.advanceTimersByTimeAsync(1); // the context is let go a task after its last hold
    expect(audio.state).toBe('closed');
    await vi.advanceTimersByTimeAsync(5000);
    expect(mic()).toBe(before);
    expect(FakeAudio.played).toEqual([]);

    store.getState().setPaused(false);
    expect(mic()).toMatchObject({ state: 'untested', detail: 'Tap “Say something” to test your mic.' });
  });

  // WebKitGTK refuses a request for a kind it has no device of with
  // "OverconstrainedError": the device list tells a missing mic from a broken one.
  it.each([
    ['NotFoundError', 'a mic', 'No mic in sight.'],
    ['OverconstrainedError', 'no device', 'No mic in sight.'],
    ['OverconstrainedError', 'a mic', "Couldn't wake the mic."],
    ['NotReadableError', 'no device', "Couldn't wake the mic."],
  ])('warns when the microphone fails with %s and the list holds %s', async (name, listed, detail) => {
    media.getUserMedia.mockRejectedValue(mediaError(name));
    media.enumerateDevices.mockResolvedValue(
      listed === 'a mic' ? [{ kind: 'audioinput', deviceId: 'm1', label: 'Mic' } as MediaDeviceInfo] : [],
    );
    test.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(mic()).toMatchObject({ state: 'warn', detail });
    expect(store.getState().micTesting).toBe(false);
  });

  it('counts a recorder that cannot start as a failure and releases the microphone', async () => {
    vi.stubGlobal(
      'MediaRecorder',
      class {
        constructor() {
          throw mediaError('NotSupportedError');
        }
      },
    );
    test.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(mic()).toMatchObject({ state: 'warn', detail: "Couldn't wake the mic." });
    expect(isStopped(await streamOf())).toBe(true);
    expect(audio.state).toBe('closed');
  });
});
