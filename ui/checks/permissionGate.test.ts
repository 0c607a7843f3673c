import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startController } from '../model/controller';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { permissionGateRestartKeys, runPermissionGate } from './permissionGate';
import { fakeStream, installFakeMedia, isStopped, mediaError, type FakeMedia } from '../test/fakeMedia';
import { takeProbedMic } from './media';

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;

beforeEach(() => {
  native = installFakeNative();
  media = installFakeMedia();
  store = createAppStore(native);
});
afterEach(() => {
  media.uninstall();
  native.uninstall();
});

const device = (kind: MediaDeviceKind, deviceId: string, label = '') =>
  ({ kind, deviceId, label }) as MediaDeviceInfo;
const startGate = () => startController(store, permissionGateRestartKeys, runPermissionGate);

/** Requests answered by kind: video and audio refusals by error name, or granted. */
function answerAccess(cam: string | null, mic: string | null) {
  media.getUserMedia.mockImplementation(async (c?: MediaStreamConstraints) => {
    if (c?.video && cam) throw mediaError(cam);
    if (c?.audio && mic) throw mediaError(mic);
    return fakeStream(['audio']);
  });
}

interface Pending {
  resolve(s: MediaStream): void;
  reject(e: unknown): void;
}

/** Requests of one kind wait for the test to answer them; the other kind is granted. */
function pendingRequests(kind: 'audio' | 'video') {
  const pending: Pending[] = [];
  media.getUserMedia.mockImplementation((c?: MediaStreamConstraints) =>
    c?.[kind]
      ? new Promise((resolve, reject) => pending.push({ resolve, reject }))
      : Promise.resolve(fakeStream([kind === 'audio' ? 'video' : 'audio'])),
  );
  return pending;
}

describe('permission gate', () => {
  it('publishes separate states and lists the named devices when one device is allowed', async () => {
    answerAccess('NotAllowedError', null);
    media.enumerateDevices.mockResolvedValue([
      device('videoinput', 'c1'),
      device('audioinput', 'm1', 'USB mic'),
    ]);
    startGate();
    await settle();
    const s = store.getState();
    expect([s.camPerm, s.micPerm]).toEqual(['denied', 'granted']);
    expect(s.cameras).toEqual([{ id: 'c1', label: 'Camera 1' }]);
    expect(s.mics).toEqual([{ id: 'm1', label: 'USB mic' }]);
  });

  it('does not list when both are refused, and ignores a failing listing', async () => {
    answerAccess('NotAllowedError', 'SecurityError');
    startGate();
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['denied', 'denied']);
    expect(media.enumerateDevices).not.toHaveBeenCalled();

    answerAccess(null, null);
    media.enumerateDevices.mockRejectedValue(new Error('gone'));
    store.getState().runPreflight();
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['granted', 'granted']);
    expect(store.getState().cameras).toEqual([]);
  });

  it('asks for both devices before either answers, the microphone first', () => {
    media.getUserMedia.mockImplementation(() => new Promise(() => undefined));
    startGate();
    expect(media.getUserMedia.mock.calls.map(([c]) => (c?.audio ? 'mic' : 'camera'))).toEqual([
      'mic',
      'camera',
    ]);
  });

  it('publishes each state as it answers, an allowed one only once the devices are listed', async () => {
    const camera = pendingRequests('video');
    media.enumerateDevices.mockResolvedValue([device('audioinput', 'm1', 'USB mic')]);
    // What a check starting on the answer finds: the device the settings name.
    const chosenAtAnswer: (string | undefined)[] = [];
    store.subscribe((s, before) => {
      if (s.micPerm !== before.micPerm) chosenAtAnswer.push(s.settings.defaultDevices.mic);
    });
    startGate();
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual([undefined, 'granted']);
    expect(chosenAtAnswer).toEqual(['m1']);

    camera.at(-1)?.reject(mediaError('NotAllowedError'));
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['denied', 'granted']);
    expect(media.enumerateDevices).toHaveBeenCalledTimes(1);
  });

  it('waits for no listing once an earlier one has named the chosen devices, and lists beside the checks', async () => {
    answerAccess(null, null);
    media.enumerateDevices.mockResolvedValue([
      device('videoinput', 'c1', 'Front'),
      device('audioinput', 'm1', 'USB mic'),
    ]);
    startGate();
    await settle();
    expect(store.getState().settings.defaultDevices).toMatchObject({ camera: 'c1', mic: 'm1' });

    // The next preflight: the listing hangs, and a new microphone shows up in it.
    const listings: ((devices: MediaDeviceInfo[]) => void)[] = [];
    const list = (devices: MediaDeviceInfo[]) => {
      for (const answer of listings.splice(0)) answer(devices);
    };
    media.enumerateDevices.mockImplementation(() => new Promise((resolve) => listings.push(resolve)));
    store.getState().runPreflight();
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['granted', 'granted']);
    list([
      device('videoinput', 'c1', 'Front'),
      device('audioinput', 'm2', 'Headset'),
      device('audioinput', 'm1', 'USB mic'),
    ]);
    await settle();
    expect(store.getState().mics.map((mic) => mic.id)).toEqual(['m2', 'm1']);
    expect(store.getState().settings.defaultDevices.mic).toBe('m1');

    // Listed without access (no ids, as before any was given): the answer waits for the listing again.
    store.getState().setDevices([], [{ id: '', label: '' }], []);
    store.getState().runPreflight();
    await settle();
    expect(store.getState().micPerm).toBeUndefined();
    list([device('audioinput', 'm1', 'USB mic')]);
    await settle();
    expect(store.getState().micPerm).toBe('granted');
  });

  it('drops the answers of a probe that a new preflight overtook and stops its microphone', async () => {
    const mics: Pending[] = [];
    let cameras = 0;
    // The old probe's camera is refused, the new one's allowed.
    media.getUserMedia.mockImplementation((c?: MediaStreamConstraints) =>
      c?.audio
        ? new Promise((resolve, reject) => mics.push({ resolve, reject }))
        : cameras++ === 0
          ? Promise.reject(mediaError('NotAllowedError'))
          : Promise.resolve(fakeStream(['video'])),
    );
    startGate();
    store.getState().runPreflight();
    expect(mics).toHaveLength(2); // the old probe and the new one
    await settle();
    expect(store.getState().camPerm).toBe('granted');

    const stale = fakeStream(['audio']);
    mics[0]?.resolve(stale);
    await settle();
    // The stale probe still releases its device, but says nothing.
    expect(isStopped(stale)).toBe(true);
    expect(store.getState().micPerm).toBeUndefined();
    expect(takeProbedMic(undefined)).toBeUndefined();

    mics[1]?.reject(mediaError('NotAllowedError'));
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['granted', 'denied']);
  });

  it('lets go of its microphone when cancelled before anyone took it', async () => {
    pendingRequests('video');
    startGate();
    await settle();
    expect(store.getState().micPerm).toBe('granted');
    const kept = (await media.getUserMedia.mock.results[0]?.value) as MediaStream;
    store.getState().setPaused(true);
    expect(isStopped(kept)).toBe(true);
    expect(takeProbedMic(undefined)).toBeUndefined();
  });

  it('hands over a listing even when cancelled during it', async () => {
    answerAccess(null, null);
    let list: (devices: MediaDeviceInfo[]) => void = () => undefined;
    media.enumerateDevices.mockImplementation(() => new Promise((resolve) => (list = resolve)));
    startGate();
    await settle();
    store.getState().setPaused(true);
    list([device('videoinput', 'c1', 'Front')]);
    await settle();
    expect(store.getState().cameras).toEqual([{ id: 'c1', label: 'Front' }]);
  });

  it('probes nothing while the page is hidden', async () => {
    store.getState().setPaused(true);
    startGate();
    await settle();
    expect(media.getUserMedia).not.toHaveBeenCalled();
    store.getState().setPaused(false);
    await settle();
    expect(media.getUserMedia).toHaveBeenCalled();
  });
});
