import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeMedia, isStopped, mediaError, type FakeMedia } from '../../test/fakeMedia';
import { createAppStore, type AppStore } from '../../model/store';
import { installFakeNative, type FakeNative } from '../../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../../test/host';
import { startChecks } from '../../model/controller';
import { createCameraCheck, type CameraCheck } from '../../checks/cameraController';
import { CameraCard } from './CameraCard';

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let camera: CameraCheck;
let stopChecks: () => void;
let host: HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  native = installFakeNative();
  media = installFakeMedia();
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  // The fake streams are not the DOM's own MediaStream, which the preview's setter insists on.
  const attached = new WeakMap<HTMLMediaElement, MediaProvider | null>();
  vi.spyOn(HTMLMediaElement.prototype, 'srcObject', 'set').mockImplementation(function (
    this: HTMLMediaElement,
    v,
  ) {
    attached.set(this, v);
  });
  vi.spyOn(HTMLMediaElement.prototype, 'srcObject', 'get').mockImplementation(function (
    this: HTMLMediaElement,
  ) {
    return attached.get(this) ?? null;
  });
  store = createAppStore(native);
  store.getState().setDevices(
    [
      { id: 'c1', label: 'Built-in' },
      { id: 'c2', label: 'USB' },
    ],
    [],
    [],
  );
  camera = createCameraCheck();
  stopChecks = startChecks(store, [camera]);
  host = attachHost();
  renderWithStore(store, <CameraCard camera={camera} index={0} expanded onToggle={() => undefined} />, host);
});

afterEach(() => {
  stopChecks();
  detachHost(host);
  vi.useRealTimers();
  vi.restoreAllMocks();
  media.uninstall();
  native.uninstall();
});

const text = () => host.querySelector('.card-drawer')?.textContent ?? '';
const settle = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

describe('CameraCard', () => {
  it('warms up, goes live in its preview and lets go of it before the camera when the checks stop', async () => {
    expect(host.querySelector('.card-value')?.textContent).toBe('Checking…');
    expect(text()).toContain('Warming up the lens…');
    act(() => store.getState().setPerms('granted', 'granted'));
    await settle(600);
    expect(text()).toContain('Live preview');
    const stream = (await media.getUserMedia.mock.results[0]?.value) as MediaStream;
    expect(host.querySelector('video')?.srcObject).toBe(stream);

    act(() => stopChecks());
    expect(host.querySelector('video')?.srcObject).toBeNull();
    expect(isStopped(stream)).toBe(true);
  });

  it('says “No preview” once the camera failed', async () => {
    media.getUserMedia.mockRejectedValue(mediaError('NotFoundError'));
    act(() => store.getState().setPerms('granted', 'granted'));
    await settle(600);
    expect(host.querySelector('.card-value')?.textContent).toBe('No camera in sight.');
    expect(text()).toContain('No preview');
  });

  it('chooses another camera, which re-checks it', () => {
    const select = host.querySelector('select')!;
    expect(select.value).toBe('c1');
    const token = store.getState().tokens.camera;
    act(() => {
      select.value = 'c2';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(store.getState().settings.defaultDevices.camera).toBe('c2');
    expect(store.getState().tokens.camera).toBe(token + 1);
  });

  it('keeps playing the camera in a closed drawer, where the sampling reads it, without painting it', async () => {
    act(() => store.getState().setPerms('granted', 'granted'));
    await settle(600);
    const stream = (await media.getUserMedia.mock.results[0]?.value) as MediaStream;
    const preview = () => host.querySelector('video')!;
    expect(preview().style.visibility).toBe('');

    renderWithStore(store, <CameraCard camera={camera} index={0} onToggle={() => undefined} />, host);
    expect(preview().srcObject).toBe(stream);
    expect(preview().style.visibility).toBe('hidden');
    expect(isStopped(stream)).toBe(false);
  });

  it('offers the privacy settings when access is denied', async () => {
    act(() => store.getState().setPerms('denied', 'granted'));
    expect(host.querySelector('video')).toBeNull();
    expect(text()).toContain("Turn on camera access and you'll see yourself here.");
    act(() => host.querySelector<HTMLButtonElement>('.access-note button')!.click());
    await settle(0);
    expect(native.callsOf('open_privacy_settings')).toEqual([{ pane: 'camera' }]);
  });
});
