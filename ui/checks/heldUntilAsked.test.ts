import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { CHECK_IDS, HELD_DETAIL } from '../model/checks';
import { startChecks } from '../model/controller';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeAudio, installFakeMedia, type FakeMedia } from '../test/fakeMedia';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { createPreflightChecks } from './preflightChecks';

installFakeAudio();

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let stop: () => void;

beforeEach(() => {
  native = installFakeNative();
  media = installFakeMedia();
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(null, { status: 204 })),
  );
  store = createAppStore(native);
  store.getState().runPreflightWithoutDevices();
  stop = startChecks(store, createPreflightChecks(store).all);
});
afterEach(() => {
  stop();
  media.uninstall();
  native.uninstall();
  vi.unstubAllGlobals();
});

async function settleAll(): Promise<void> {
  for (let i = 0; i < 10; i++) await settle();
}

const states = () => Object.fromEntries(CHECK_IDS.map((id) => [id, store.getState().results[id].state]));

it('opens no device until “Check everything”, while speaker and network run', async () => {
  await settleAll();
  expect(media.getUserMedia).not.toHaveBeenCalled();
  for (const id of ['camera', 'mic', 'noise'] as const) {
    expect(store.getState().results[id]).toMatchObject({ state: 'untested', detail: HELD_DETAIL });
  }
  expect(native.callsOf('active_network')).toHaveLength(1);
  expect(states()).toMatchObject({ speaker: 'untested' });
  // Nothing is claimed ready while the camera and microphone wait.
  expect(store.getState().overall).not.toMatch(/^ready/);

  store.getState().checkEverything();
  await settleAll();
  const asked = media.getUserMedia.mock.calls.map(([constraints]) => Object.keys(constraints ?? {}).sort());
  expect(asked).toEqual(expect.arrayContaining([['audio'], ['video']]));
  expect(store.getState().results.camera.detail).not.toBe(HELD_DETAIL);
});

it('a full preflight afterwards runs every check', async () => {
  await settleAll();
  store.getState().runPreflight();
  await settleAll();
  expect(media.getUserMedia).toHaveBeenCalled();
  expect(store.getState().deviceChecksHeld).toBe(false);
});
