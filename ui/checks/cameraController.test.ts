import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startController, type Controller } from '../model/controller';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import { measureFrame, type FrameStats } from './camera';
import { CameraSession, cameraRestartKeys, type PreviewFlags } from './cameraController';
import {
  fakeStream,
  installFakeMedia,
  isStopped,
  mediaError,
  type FakeMedia,
  type FakeTrack,
} from '../test/fakeMedia';

vi.mock('./camera', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./camera')>()),
  measureFrame: vi.fn(),
}));
const measure = vi.mocked(measureFrame);

const BRIGHT: FrameStats = { brightness: 0.5, variance: 900 };
const DIM: FrameStats = { brightness: 0.09, variance: 300 };
const BLACK: FrameStats = { brightness: 0.01, variance: 2 };

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let flags: PreviewFlags;
let video: {
  srcObject: MediaStream | null;
  play: () => Promise<void>;
  videoWidth: number;
  videoHeight: number;
};
let session: CameraSession;
let controller: Controller;

beforeEach(() => {
  vi.useFakeTimers();
  native = installFakeNative();
  media = installFakeMedia();
  store = createAppStore(native);
  flags = { live: false, covered: false };
  video = { srcObject: null, play: vi.fn(() => Promise.resolve()), videoWidth: 640, videoHeight: 480 };
  session = new CameraSession({
    preview: () => video as unknown as HTMLVideoElement,
    setFlags: (f) => (flags = f),
  });
  measure.mockReset().mockReturnValue(BRIGHT);
});
afterEach(() => {
  controller?.stop();
  session.release();
  vi.useRealTimers();
  media.uninstall();
  native.uninstall();
});

const camera = () => store.getState().results.camera;
const start = () => (controller = startController(store, cameraRestartKeys, session.run));
const opened = (i = 0) => media.getUserMedia.mock.results[i]?.value as Promise<MediaStream>;

describe('camera controller', () => {
  it('waits for the access probe, then opens the exact camera after 600 ms and judges the first frame', async () => {
    store.getState().setDevices([{ id: 'cam-2', label: 'USB' }], [], []);
    start();
    expect(camera()).toMatchObject({ state: 'checking', detail: 'Checking…' });
    expect(media.getUserMedia).not.toHaveBeenCalled();

    store.getState().setPerms('granted', 'granted');
    await vi.advanceTimersByTimeAsync(599);
    expect(native.callsOf('camera_in_use')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(native.callsOf('camera_in_use')).toHaveLength(1);
    expect(media.getUserMedia).toHaveBeenCalledWith({
      video: expect.objectContaining({ deviceId: { exact: 'cam-2' } }),
    });
    expect(video.srcObject).toBe(await opened());
    expect(flags).toEqual({ live: true, covered: false });
    expect(camera()).toMatchObject({ state: 'pass', detail: "You're in frame and looking good." });
  });

  it('publishes only changes of the judgement while sampling every 700 ms', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    const published: string[] = [];
    store.subscribe((s, prev) => {
      if (s.results.camera !== prev.results.camera) published.push(s.results.camera.detail ?? '');
    });
    measure
      .mockReturnValueOnce(DIM)
      .mockReturnValueOnce(DIM)
      .mockReturnValueOnce(BLACK)
      .mockReturnValueOnce(BLACK);
    measure.mockReturnValue(BRIGHT);
    await vi.advanceTimersByTimeAsync(600 + 4 * 700);
    expect(published).toEqual([
      'A bit dim in here. Face a window if you can.',
      "Can't see a thing. Is the lens covered?",
      "You're in frame and looking good.",
    ]);
    expect(flags.covered).toBe(false);
  });

  it('publishes nothing better than "checking" before a real frame: a covered lens never passes first', async () => {
    native.answer('camera_in_use', true);
    store.getState().setPerms('granted', 'granted');
    start();
    const published: string[] = [];
    store.subscribe((s, prev) => {
      if (s.results.camera !== prev.results.camera) published.push(s.results.camera.state);
    });
    // The video has no frame yet for the first two samples.
    measure.mockReturnValueOnce(undefined).mockReturnValueOnce(undefined).mockReturnValue(BLACK);
    await vi.advanceTimersByTimeAsync(600 + 2 * 700);
    expect(published).toEqual(['warn']);
    expect(camera().detail).toBe("Can't see a thing. Is the lens covered?");
    // A frame that cannot be read later keeps the judgement.
    measure.mockReturnValueOnce(undefined);
    await vi.advanceTimersByTimeAsync(700);
    expect(published).toEqual(['warn']);
  });

  it('fails a camera that never shows a picture, and recovers once it does', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    measure.mockReturnValue(undefined);
    await vi.advanceTimersByTimeAsync(600 + 6 * 700);
    expect(camera().state).toBe('checking');
    await vi.advanceTimersByTimeAsync(700); // eight samples, 5.6 s without a picture
    expect(camera()).toMatchObject({ state: 'fail', detail: "Couldn't wake the camera." });
    measure.mockReturnValue(BRIGHT);
    await vi.advanceTimersByTimeAsync(700);
    expect(camera().state).toBe('pass');
  });

  it('warns when another app uses a camera, unless the picture is dark', async () => {
    native.answer('camera_in_use', true);
    store.getState().setPerms('unknown', 'granted');
    start();
    measure.mockReturnValueOnce(BRIGHT).mockReturnValue(DIM);
    await vi.advanceTimersByTimeAsync(600);
    expect(camera().detail).toBe(
      "You look good. Another app's using the camera too, which can soften the picture.",
    );
    await vi.advanceTimersByTimeAsync(700);
    expect(camera().detail).toBe('A bit dim in here. Face a window if you can.');
  });

  it('counts a failed in-use query as no camera in use', async () => {
    native.reject('camera_in_use', 'probe failed');
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    expect(camera().state).toBe('pass');
  });

  it('closes a live camera before asking whether one is in use, on a preflight', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    const first = await opened(0);

    store.getState().runPreflight();
    expect(camera()).toMatchObject({ state: 'checking', detail: 'Checking…' });
    let firstStoppedWhenAsked: boolean | undefined;
    native.answer('camera_in_use', () => {
      firstStoppedWhenAsked = isStopped(first);
      return false;
    });
    store.getState().setPerms('granted', 'granted');
    expect(isStopped(first)).toBe(true);
    expect(flags.live).toBe(false);
    await vi.advanceTimersByTimeAsync(600);
    expect(firstStoppedWhenAsked).toBe(true);
    expect(media.getUserMedia).toHaveBeenCalledTimes(2);
    expect(isStopped(await opened(1))).toBe(false);
  });

  it.each([
    ['during the 600 ms wait', 300, 0, 0],
    ['during the in-use query', 600, 1, 0],
    ['while the camera opens', 600, 1, 1],
  ])('a run cancelled %s publishes nothing and holds no camera', async (_when, wait, inUseCalls, opens) => {
    let answerInUse: (v: boolean) => void = () => undefined;
    if (wait === 600 && opens === 0)
      native.answer('camera_in_use', () => new Promise((r) => (answerInUse = r)));
    let grant: (s: MediaStream) => void = () => undefined;
    if (opens === 1) media.getUserMedia.mockImplementation(() => new Promise((r) => (grant = r)));
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(wait);

    store.getState().setPaused(true);
    answerInUse(false);
    const late = fakeStream();
    grant(late);
    await vi.advanceTimersByTimeAsync(5000);

    expect(native.callsOf('camera_in_use')).toHaveLength(inUseCalls);
    expect(media.getUserMedia).toHaveBeenCalledTimes(opens);
    if (opens) expect(isStopped(late)).toBe(true);
    expect(camera()).toMatchObject({ state: 'checking' });
    expect(flags.live).toBe(false);
  });

  it('releases the camera without a word when the page is hidden', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    const stream = await opened();
    const before = camera();
    store.getState().setPaused(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(isStopped(stream)).toBe(true);
    expect(camera()).toBe(before);
    expect(measure).toHaveBeenCalledTimes(1);
  });

  // A track ended under a playing preview freezes WebKit's software video
  // pipeline and the page with it: the preview must have let go first.
  it.each([
    [
      'a preflight',
      () => store.getState().runPreflight(),
      () => store.getState().setPerms('granted', 'granted'),
    ],
    ['hiding the page', () => store.getState().setPaused(true), () => undefined],
    ['refused access', () => store.getState().setPerms('denied', 'granted'), () => undefined],
    ['removing the card', () => session.release(), () => undefined],
  ])('on %s the preview lets go of the stream before its tracks stop', async (_when, first, then) => {
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    const stream = await opened();
    const stillPlayingWhenStopped: boolean[] = [];
    for (const track of stream.getTracks()) {
      const stop = track.stop.bind(track);
      track.stop = () => {
        stillPlayingWhenStopped.push(video.srcObject === stream);
        stop();
      };
    }
    first();
    then();
    expect(isStopped(stream)).toBe(true);
    expect(stillPlayingWhenStopped).toEqual([false]);
  });

  it('opens the camera once per run, at one rate, and never renegotiates it', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    expect(media.getUserMedia.mock.calls[0]?.[0]?.video).toEqual({
      width: { ideal: 640 },
      height: { ideal: 360 },
      frameRate: { ideal: 15 },
    });
    const [track] = (await opened()).getVideoTracks() as unknown as FakeTrack[];
    await vi.advanceTimersByTimeAsync(5000);
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    expect(track?.applied).toEqual([]);
  });

  it('after a page that ended with its camera running, reports the camera once instead of opening it', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    expect(sessionStorage.getItem('okaylight.camera-live')).toBe('1');
    // The web process ends here: nothing released the camera. The reloaded
    // page makes a new session, which finds the mark.
    controller.stop();
    const reloaded = new CameraSession({ preview: () => null, setFlags: () => undefined });
    media.getUserMedia.mockClear();
    controller = startController(store, cameraRestartKeys, reloaded.run);
    await vi.advanceTimersByTimeAsync(600);
    expect(camera()).toMatchObject({ state: 'fail', detail: "Couldn't wake the camera." });
    expect(media.getUserMedia).not.toHaveBeenCalled();
    // A re-check tries the camera again.
    store.getState().recheck('camera');
    await vi.advanceTimersByTimeAsync(600);
    expect(media.getUserMedia).toHaveBeenCalledTimes(1);
    reloaded.release();
    expect(sessionStorage.getItem('okaylight.camera-live')).toBeNull();
  });

  it('reports denied access and releases the camera', async () => {
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    store.getState().setPerms('denied', 'granted');
    expect(isStopped(await opened())).toBe(true);
    expect(camera()).toMatchObject({
      state: 'needs-permission',
      detail: "Camera's blocked. Flip it on to see yourself.",
    });
  });

  it('reports a camera that cannot be opened by the error', async () => {
    media.getUserMedia.mockRejectedValue(mediaError('NotReadableError'));
    store.getState().setPerms('granted', 'granted');
    start();
    await vi.advanceTimersByTimeAsync(600);
    expect(camera()).toMatchObject({ state: 'warn', detail: "Another app's hogging the camera right now." });
    expect(flags.live).toBe(false);
  });
});
