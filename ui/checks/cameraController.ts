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
// screen); preferences only, so a camera without such a mode still opens
// with the nearest one it has. A preview someone watches gets 15 frames a
// second; with the drawer closed only the sampling reads frames, one every
// 700 ms, and 5 a second spare the capture, the decoding and the page's
// video pipeline two thirds of their work.
const PREVIEW_FPS = 15;
const SAMPLING_FPS = 5;

function capture(previewShown: boolean): MediaTrackConstraints {
  return {
    width: { ideal: 640 },
    height: { ideal: 360 },
    frameRate: { ideal: previewShown ? PREVIEW_FPS : SAMPLING_FPS },
  };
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
  private previewShown = false;
  /** Rises whenever the stream is let go, so a reopening that finishes late knows it is stale. */
  private generation = 0;

  constructor(private readonly view: CameraView) {}

  /**
   * The card's drawer opened or closed: the camera runs at the rate the
   * preview needs. A live stream is closed and opened again at the new rate,
   * never renegotiated: on PipeWire a rate change on a running stream
   * crashes WebKit's web process (its video conversion reads a buffer that
   * PipeWire's thread unmaps while the format changes).
   */
  showPreview(shown: boolean): void {
    if (shown === this.previewShown) return;
    this.previewShown = shown;
    if (this.stream) void this.reopen(this.stream);
  }

  private async reopen(old: MediaStream): Promise<void> {
    const deviceId = old.getVideoTracks()[0]?.getSettings().deviceId;
    this.closeStream();
    const generation = this.generation;
    const constraints = capture(this.previewShown);
    let stream: MediaStream;
    try {
      stream = await getUserMedia({
        video: deviceId ? { ...constraints, deviceId: { exact: deviceId } } : constraints,
      });
    } catch {
      // The sampling keeps the last judgement; the next run reports the camera.
      return;
    }
    if (generation !== this.generation) {
      stopTracks(stream);
      return;
    }
    this.stream = stream;
    this.attach(this.view.preview());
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
    this.closeStream();
    this.view.setFlags({ live: false, covered: false });
  }

  private closeStream(): void {
    this.generation += 1;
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

    const selected = settings.defaultDevices.camera;
    let stream: MediaStream;
    try {
      const constraints = capture(this.previewShown);
      stream = await getUserMedia({
        video: selected ? { ...constraints, deviceId: { exact: selected } } : constraints,
      });
    } catch (error) {
      const missing = await deviceMissing(error, 'videoinput');
      if (mark.cancelled) return;
      this.view.setFlags({ live: false, covered: false });
      publish(cameraErrorRecord(error, missing));
      return;
    }
    if (mark.cancelled) {
      stopTracks(stream);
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
  /** The card's drawer opened or closed. */
  showPreview(shown: boolean): void;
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
    showPreview: (shown) => session.showPreview(shown),
  };
}
