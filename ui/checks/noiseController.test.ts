import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startController, type Controller } from '../model/controller';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import { useFakeFrameClock } from '../test/frameClock';
import { noiseRestartKeys, runNoiseCheck } from './noiseController';
import { permissionGateRestartKeys, runPermissionGate } from './permissionGate';
import {
  fakeStream,
  installFakeAudio,
  installFakeMedia,
  isStopped,
  mediaError,
  type FakeMedia,
} from '../test/fakeMedia';

// Each reading's pause lasts `lateBy` times its due: a busy page's timers.
const timers = vi.hoisted(() => ({ lateBy: 1 }));
vi.mock('./media', async (importOriginal) => {
  const media = await importOriginal<typeof import('./media')>();
  return { ...media, delay: (ms: number) => media.delay(ms * timers.lateBy) };
});

const audio = installFakeAudio();

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let controller: Controller;

beforeEach(() => {
  useFakeFrameClock();
  native = installFakeNative();
  media = installFakeMedia();
  store = createAppStore(native);
  audio.state = 'running';
  audio.resumesTo = 'running';
  audio.amplitude = () => 1e-5;
  audio.soundAfterMs = undefined;
  audio.resumeError = undefined;
  audio.analysers.length = 0;
  audio.sources.length = 0;
  timers.lateBy = 1;
  controller = startController(store, noiseRestartKeys, runNoiseCheck);
});
afterEach(() => {
  controller.stop();
  vi.useRealTimers();
  media.uninstall();
  native.uninstall();
});

const noise = () => store.getState().results.noise;
const streamOf = (i = 0) => media.getUserMedia.mock.results[i]?.value as Promise<MediaStream>;

describe('noise check', () => {
  it('waits for access and steps aside without it', () => {
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Checking…' });
    store.getState().setPerms('granted', 'denied');
    expect(noise()).toEqual({
      id: 'noise',
      title: 'Background noise',
      state: 'skipped',
      detail: 'Needs mic access.',
    });
    expect(media.getUserMedia).not.toHaveBeenCalled();
  });

  it('takes 50 readings 50 ms apart from the raw selected microphone and publishes their median', async () => {
    store.getState().setDevices([], [{ id: 'mic-1', label: 'Desk' }], []);
    // 50 readings: 24 quiet, 26 at 0.01 (−40 dBFS); the median is the 26th smallest.
    let reads = 0;
    audio.amplitude = () => (reads++ < 24 ? 0.0001 : 0.01);
    store.getState().setPerms('granted', 'unknown');
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Listening to the room…' });
    await vi.advanceTimersByTimeAsync(0);
    expect(media.getUserMedia).toHaveBeenCalledWith({
      audio: {
        echoCancellation: false,
        noiseSuppression: false,
        autoGainControl: false,
        deviceId: { exact: 'mic-1' },
      },
    });
    expect(audio.analysers[0]?.fftSize).toBe(2048);
    await vi.advanceTimersByTimeAsync(49 * 50);
    expect(reads).toBe(50);
    expect(noise().state).toBe('checking');
    await vi.advanceTimersByTimeAsync(50);
    expect(noise()).toEqual({
      id: 'noise',
      title: 'Background noise',
      state: 'warn',
      detail: "It's noisy in here. Others may pick it up.",
      metric: -40,
    });
    await vi.runAllTimersAsync(); // the devices are let go after the record went out
    expect(isStopped(await streamOf())).toBe(true);
  });

  it('ends with the first pause that ends 2.5 s after its first reading, however late its timers fire', async () => {
    timers.lateBy = 7; // a reading every 350 ms: fifty would take 17.5 s
    let reads = 0;
    audio.amplitude = () => {
      reads++;
      return 0.01;
    };
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(2799);
    expect(noise().state).toBe('checking');
    await vi.advanceTimersByTimeAsync(1);
    expect(noise()).toMatchObject({ state: 'warn', metric: -40 });
    expect(reads).toBe(8);
    await vi.runAllTimersAsync();
    expect(isStopped(await streamOf())).toBe(true);
  });

  it('starts on the answer for the microphone while the camera is still opening, with the stream the probe opened', async () => {
    // A camera that takes its time to open, as a USB one does.
    media.getUserMedia.mockImplementation(async (c?: MediaStreamConstraints) => {
      if (c?.video) await new Promise((resolve) => setTimeout(resolve, 1500));
      return fakeStream(c?.video ? ['video'] : ['audio']);
    });
    const gate = startController(store, permissionGateRestartKeys, runPermissionGate);
    await vi.advanceTimersByTimeAsync(0);
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual([undefined, 'granted']);
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Listening to the room…' });
    const probed = await streamOf(0);
    expect(audio.sources[0]?.stream).toBe(probed);

    await vi.advanceTimersByTimeAsync(2500);
    expect(media.getUserMedia).toHaveBeenCalledTimes(2); // the probe's microphone and camera, nothing more
    expect(noise()).toMatchObject({ state: 'pass', metric: -100 });
    await vi.runAllTimersAsync();
    expect(isStopped(probed)).toBe(true);
    gate.stop();
  });

  it('opens the audio context while it waits for access, and listens without letting it go in between', async () => {
    controller.stop();
    await vi.runAllTimersAsync();
    expect(audio.state).toBe('closed');
    const close = vi.spyOn(audio, 'close');
    controller = startController(store, noiseRestartKeys, runNoiseCheck);
    expect(audio.state).toBe('running'); // before access is known
    store.getState().setPerms(undefined, 'granted');
    await vi.advanceTimersByTimeAsync(2500);
    expect(noise()).toMatchObject({ state: 'pass' });
    await vi.runAllTimersAsync();
    expect(close).toHaveBeenCalledTimes(1); // once, when the listening is over
  });

  it('leaves out the silence read before the audio path has started', async () => {
    // A slow sound server: the first 1.3 s read exact zeros, more than half the readings.
    audio.soundAfterMs = 1300;
    audio.amplitude = () => 0.01;
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(2500);
    expect(noise()).toMatchObject({ state: 'warn', metric: -40 });
  });

  it('reads a quiet room as quiet', async () => {
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(2500);
    expect(noise()).toMatchObject({ state: 'pass', detail: 'Nice and quiet in here.', metric: -100 });
  });

  it.each([
    ['a microphone that sends only exact zeros is a microphone problem', undefined, 5000, 'warn'],
    ['a microphone whose sound starts after 3 s is still heard', 3000, 3100, 'pass'],
  ])('%s', async (_case, soundAfterMs, settledAt, state) => {
    audio.soundAfterMs = soundAfterMs;
    audio.amplitude = soundAfterMs === undefined ? () => 0 : () => 1e-5;
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(2500);
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Listening to the room…' });
    await vi.advanceTimersByTimeAsync(settledAt - 2500);
    expect(noise()).toMatchObject(
      state === 'warn'
        ? { state, detail: 'Your mic hears nothing at all. Is it muted?' }
        : { state, metric: -100 },
    );
  });

  it.each([
    ['a microphone that stops sending mid-listen fails to sample', 1000, 2000, 'skipped'],
    ['a gap of silence shorter than half a second is still a reading', 1000, 1300, 'pass'],
  ])('%s', async (_case, silentFromMs, silentUntilMs, state) => {
    store.getState().setPerms('granted', 'granted');
    const began = performance.now();
    audio.amplitude = () => {
      const at = performance.now() - began;
      return at >= silentFromMs && at < silentUntilMs ? 0 : 1e-5;
    };
    await vi.advanceTimersByTimeAsync(2500);
    expect(noise()).toMatchObject(
      state === 'skipped' ? { state, detail: "Couldn't sample the room." } : { state },
    );
    await vi.runAllTimersAsync();
    expect(isStopped(await streamOf())).toBe(true);
  });

  it('yields to the microphone test at once and listens again from the start after it', async () => {
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(500);
    const first = await streamOf();
    store.getState().setMicTesting(true);
    expect(isStopped(first)).toBe(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Listening to the room…' });
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);

    store.getState().setMicTesting(false);
    await vi.advanceTimersByTimeAsync(2500);
    expect(media.getUserMedia).toHaveBeenCalledTimes(2);
    expect(noise()).toMatchObject({ state: 'pass', metric: -100 });
  });

  it('keeps the audio context running only while it listens', async () => {
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(500);
    expect(audio.state).toBe('running');
    store.getState().setMicTesting(true); // the cancelled run lets it go
    await vi.runAllTimersAsync();
    expect(audio.state).toBe('closed');
    store.getState().setMicTesting(false);
    await vi.advanceTimersByTimeAsync(500);
    expect(audio.state).toBe('running');
    await vi.advanceTimersByTimeAsync(2000);
    expect(noise()).toMatchObject({ state: 'pass' });
    await vi.runAllTimersAsync();
    expect(audio.state).toBe('closed');
  });

  it('stops a stream that arrives after the page was hidden, publishing nothing', async () => {
    let grant: (s: MediaStream) => void = () => undefined;
    media.getUserMedia.mockImplementation(() => new Promise((r) => (grant = r)));
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(0);
    store.getState().setPaused(true);
    const late = fakeStream(['audio']);
    grant(late);
    await vi.advanceTimersByTimeAsync(3000);
    expect(isStopped(late)).toBe(true);
    expect(audio.sources).toHaveLength(0);
    expect(noise().detail).toBe('Listening to the room…');
  });

  it('stays checking while the audio context cannot run', async () => {
    audio.state = 'suspended';
    audio.resumesTo = 'suspended';
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(3000);
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Listening to the room…' });
    expect(media.getUserMedia).not.toHaveBeenCalled();
  });

  it.each([
    [
      'the engine cannot start any sound device',
      () => (audio.resumeError = mediaError('InvalidStateError')),
      'No sound system to listen with.',
    ],
    [
      'no microphone exists at all',
      () => media.getUserMedia.mockRejectedValue(mediaError('NotFoundError')),
      'No mic to hear the room with.',
    ],
  ])('skips in its own words when %s', async (_case, arrange, detail) => {
    arrange();
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(0);
    expect(noise()).toMatchObject({ state: 'skipped', detail });
  });

  it('still waits for a gesture when the resume is only not allowed yet', async () => {
    audio.state = 'suspended';
    audio.resumeError = mediaError('NotAllowedError');
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(3000);
    expect(noise()).toMatchObject({ state: 'checking', detail: 'Listening to the room…' });
  });

  it('skips when the microphone cannot be opened', async () => {
    media.getUserMedia.mockRejectedValue(mediaError('OverconstrainedError'));
    media.enumerateDevices.mockResolvedValue([
      { kind: 'audioinput', deviceId: 'm1', label: 'Mic' } as MediaDeviceInfo,
    ]);
    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(0);
    expect(noise()).toMatchObject({ state: 'skipped', detail: "Couldn't sample the room." });
  });
});
