import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startController } from '../model/controller';
import { createAppStore, type AppStore } from '../model/createAppStore';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { runPermissionGate } from './permissionGate';
import { fakeStream, installFakeMedia, mediaError, type FakeMedia } from '../test/fakeMedia';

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
const startGate = () => startController(store, (s) => [s.gateToken, s.paused], runPermissionGate);

/** Requests answered by kind: video and audio refusals by error name, or granted. */
function answerAccess(cam: string | null, mic: string | null) {
  media.getUserMedia.mockImplementation(async (c?: MediaStreamConstraints) => {
    if (c?.video && cam) throw mediaError(cam);
    if (c?.audio && mic) throw mediaError(mic);
    return fakeStream(['audio']);
  });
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

  it('drops the answer of a probe that a new preflight overtook', async () => {
    const combined: { resolve(s: MediaStream): void; reject(e: unknown): void }[] = [];
    media.getUserMedia.mockImplementation((c?: MediaStreamConstraints) =>
      c?.video && c.audio
        ? new Promise((resolve, reject) => combined.push({ resolve, reject }))
        : c?.video
          ? Promise.reject(mediaError('NotAllowedError'))
          : Promise.resolve(fakeStream(['audio'])),
    );
    startGate();
    store.getState().runPreflight();
    expect(combined).toHaveLength(2); // the old probe and the new one

    const stale = fakeStream(['video', 'audio']);
    combined[0]?.resolve(stale);
    await settle();
    // The stale probe still releases its devices, but says nothing.
    expect(stale.fakeTracks.every((t) => t.readyState === 'ended')).toBe(true);
    expect(store.getState().camPerm).toBeUndefined();

    combined[1]?.reject(mediaError('NotAllowedError'));
    await settle();
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['denied', 'granted']);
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
