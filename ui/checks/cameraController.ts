// The camera check's controller: opens the selected camera after a short
// pause, plays it in the card's preview and keeps judging the picture for as
// long as the run lives, publishing only when the judgement changes.

import type { Check, RunMark } from '../model/controller';
import type { AppState, AppStore } from '../model/store';
import {
  NO_PICTURE_MS,
  OPEN_DELAY_MS,
  SAMPLE_INTERVAL_MS,
  cameraBlocked,
  cameraChecking,
  cameraErrorRecord,
  cameraNoPicture,
  cameraOutcome,
  cameraRecord,
  classifyFrame,
  measureFrame,
  type CameraOutcome,
} from './camera';
import { Shown } from './shown';
import { delay, deviceMissing, getUserMedia, stopTracks } from './media';

// Enough for a preview under 400 px wide (twice that on a high-density
// screen), at a rate a watched preview needs; preferences only, so a camera
// without such a mode still opens with the nearest one it has. The camera
// runs at this one rate whether the drawer is open or not: on PipeWire,
// WebKitGTK's web process crashes in its video conversion when a running
// camera changes its format, and often when a camera is opened again, so the
// check opens it once per run and never renegotiates.
const CAPTURE: MediaTrackConstraints = {
  width: { ideal: 640 },
  height: { ideal: 360 },
  frameRate: { ideal: 15 },
};

/**
 * Set in the page's session while its camera runs. Found set when the page
 * starts, it says the last page ended with the camera running: its web
 * process crashed (on PipeWire, in WebKit's video conversion) and this page
 * is the reload. Opening the camera again would crash the reload too, over
 * and over; the first run reports the camera instead, and a re-check tries it.
 */
const CAMERA_LIVE_KEY = 'okaylight.camera-live';

function pageSession(): Storage | undefined {
  try {
    return typeof sessionStorage === 'undefined' ? undefined : sessionStorage;
  } catch {
    return undefined;
  }
}

function markCameraLive(live: boolean): void {
  const session = pageSession();
  if (live) session?.setItem(CAMERA_LIVE_KEY, '1');
  else session?.removeItem(CAMERA_LIVE_KEY);
}

/** Whether the last page of this session ended with its camera running; asked once per page. */
export function takeCameraCrashMark(): boolean {
  const crashed = pageSession()?.getItem(CAMERA_LIVE_KEY) === '1';
  markCameraLive(false);
  return crashed;
}

export const cameraRestartKeys = (s: AppState) => [
  s.tokens.camera,
  s.settings.defaultDevices.camera,
  s.camPerm,
  s.paused,
];

export interface PreviewFlags {
  /** The preview is playing. */
  live: boolean;
  /** The last published outcome is "covered". */
  covered: boolean;
}

/** What the camera card lends the controller. */
export interface CameraView {
  /** The preview element, when the card shows one. */
  preview(): HTMLVideoElement | null;
  setFlags(flags: PreviewFlags): void;
}

/**
 * The camera of one card: the open stream, the sampling timer and the
 * drawing surface outlive single runs; each run decides what happens to them.
 */
export class CameraSession {
  private stream: MediaStream | undefined;
  private sampling: ReturnType<typeof setInterval> | undefined;
  private surface: HTMLCanvasElement | undefined;
  /** The last page of this session crashed with its camera running: the next run does not open it. */
  private crashedBefore: boolean;

  constructor(private readonly view: CameraView) {
    this.crashedBefore = takeCameraCrashMark();
  }

  /** Plays the open stream, if any, in a preview element the card has just created. */
  attach(video: HTMLVideoElement | null): void {
    if (!video || !this.stream || video.srcObject === this.stream) return;
    video.srcObject = this.stream;
    video.play().catch(() => undefined);
  }

  /** Stops the sampling and the camera. The card calls it when it goes away. */
  release(): void {
    this.stopSampling();
    // The preview lets go of the stream before its tracks end. Painting in
    // software, WebKit's video pipeline holds each frame until the page's
    // thread has drawn it; a track that ends under a playing preview makes
    // that thread wait for the pipeline in turn, and the page freezes for
    // good (every check "checking"), most often on a loaded machine.
    // Detaching first shuts the preview's pipeline down cleanly.
    const video = this.view.preview();
    if (video) video.srcObject = null;
    if (this.stream) stopTracks(this.stream);
    this.stream = undefined;
    markCameraLive(false);
    this.view.setFlags({ live: false, covered: false });
  }

  readonly run = async (mark: RunMark, store: AppStore): Promise<void> => {
    const { paused, camPerm, settings } = store.getState();
    const publish = store.getState().setResult;

    if (paused) {
      this.release();
      return;
    }
    if (camPerm === undefined) {
      // The gate is probing; an open stream stays until the next run starts.
      publish(cameraChecking());
      return;
    }
    if (camPerm === 'denied') {
      this.release();
      publish(cameraBlocked());
      return;
    }

    publish(cameraChecking());
    this.release();
    mark.onCancel(() => this.stopSampling());

    await delay(OPEN_DELAY_MS);
    if (mark.cancelled) return;
    // Asked only now, with our own stream closed, so the answer is about other apps.
    const inUse = await store
      .getState()
      .native.camera_in_use()
      .catch(() => false);
    if (mark.cancelled) return;

    if (this.crashedBefore) {
      this.crashedBefore = false;
      publish(cameraNoPicture());
      return;
    }

    const selected = settings.defaultDevices.camera;
    let stream: MediaStream;
    try {
      markCameraLive(true);
      stream = await getUserMedia({
        video: selected ? { ...CAPTURE, deviceId: { exact: selected } } : CAPTURE,
      });
    } catch (error) {
      markCameraLive(false);
      const missing = await deviceMissing(error, 'videoinput');
      if (mark.cancelled) return;
      this.view.setFlags({ live: false, covered: false });
      publish(cameraErrorRecord(error, missing));
      return;
    }
    if (mark.cancelled) {
      stopTracks(stream);
      markCameraLive(false);
      return;
    }

    this.stream = stream;
    const video = this.view.preview();
    if (video) {
      video.srcObject = stream;
      // A preview that will not play leaves the frame without a size: judged "ok".
      video.play().catch(() => undefined);
    }
    this.view.setFlags({ live: true, covered: false });

    // Nothing better than "checking" is published before a real frame has
    // been measured: the video has no frame for a moment after it opens, and
    // a covered lens must not pass on its way to "covered".
    let last: CameraOutcome | 'no-picture' | undefined;
    let unmeasured = 0;
    const sample = () => {
      const preview = this.view.preview();
      if (mark.cancelled || !preview || !this.stream) return;
      this.surface ??= document.createElement('canvas');
      const stats = measureFrame(preview, this.surface);
      if (!stats) {
        // A frame that cannot be read keeps the last judgement; a camera
        // that never shows one is reported once.
        unmeasured += 1;
        if (last === undefined && unmeasured * SAMPLE_INTERVAL_MS >= NO_PICTURE_MS) {
          last = 'no-picture';
          publish(cameraNoPicture());
        }
        return;
      }
      const outcome = cameraOutcome(classifyFrame(stats), inUse);
      if (outcome === last) return;
      last = outcome;
      this.view.setFlags({ live: true, covered: outcome === 'covered' });
      publish(cameraRecord(outcome));
    };
    sample();
    this.sampling = setInterval(sample, SAMPLE_INTERVAL_MS);
  };

  private stopSampling(): void {
    if (this.sampling !== undefined) clearInterval(this.sampling);
    this.sampling = undefined;
  }
}

/** The camera check as the preflight view starts it: one session, and what its card shows and lends it. */
export interface CameraCheck extends Check {
  readonly flags: Shown<PreviewFlags>;
  /** The card's preview element came, or went (null). */
  bindPreview(video: HTMLVideoElement | null): void;
}

export function createCameraCheck(): CameraCheck {
  const flags = new Shown<PreviewFlags>({ live: false, covered: false });
  let preview: HTMLVideoElement | null = null;
  const session = new CameraSession({ preview: () => preview, setFlags: (next) => flags.set(next) });
  return {
    restartKeys: cameraRestartKeys,
    run: session.run,
    // The camera goes with the checks (leaving the main view, closing the page).
    release: () => session.release(),
    flags,
    bindPreview(video) {
      preview = video;
      session.attach(video);
    },
  };
}
