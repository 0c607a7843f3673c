// Judging the camera picture: a small copy of the current frame is measured
// for brightness and contrast, and the outcome becomes the camera record.

import { recordFor, type CheckResult, type CheckState } from '../model/checks';
import { mediaErrorName } from './media';

/** Width of the sampled copy: a few thousand pixels are plenty to judge light. */
export const SAMPLE_WIDTH = 64;
export const OPEN_DELAY_MS = 600;
export const SAMPLE_INTERVAL_MS = 700;
/** A camera that has opened but shown no measurable picture for this long cannot be used for a call. */
export const NO_PICTURE_MS = 5000;

export interface FrameStats {
  /** Mean luma, 0 to 1. */
  brightness: number;
  /** Population variance of luma on the 0–255 scale. */
  variance: number;
}

export type FrameClass = 'covered' | 'dark' | 'ok';
export type CameraOutcome = 'ok' | 'inuse' | 'dark' | 'covered';

/** Height of the sampled copy for a frame, keeping its aspect ratio. */
export function sampleHeight(videoWidth: number, videoHeight: number): number {
  // Math.round rounds halves up, as wanted here.
  return Math.max(1, Math.round((SAMPLE_WIDTH * videoHeight) / videoWidth));
}

/** Luma mean and variance of RGBA pixels (alpha ignored). */
export function frameStats(rgba: ArrayLike<number>): FrameStats {
  const count = Math.floor(rgba.length / 4);
  if (count === 0) return { brightness: 0, variance: 0 };
  const luma = new Float64Array(count);
  let sum = 0;
  for (let i = 0; i < count; i++) {
    const p = i * 4;
    const y = 0.299 * (rgba[p] ?? 0) + 0.587 * (rgba[p + 1] ?? 0) + 0.114 * (rgba[p + 2] ?? 0);
    luma[i] = y;
    sum += y;
  }
  const mean = sum / count;
  let squares = 0;
  for (let i = 0; i < count; i++) {
    const d = (luma[i] ?? 0) - mean;
    squares += d * d;
  }
  return { brightness: mean / 255, variance: squares / count };
}

/**
 * Measures the preview's current frame on a small copy drawn into `surface`
 * (resized here and reused between samples). Nothing when the video has no
 * size yet or the frame cannot be drawn or read back.
 */
export function measureFrame(video: HTMLVideoElement, surface: HTMLCanvasElement): FrameStats | undefined {
  if (!video.videoWidth || !video.videoHeight) return undefined;
  const width = SAMPLE_WIDTH;
  const height = sampleHeight(video.videoWidth, video.videoHeight);
  if (surface.width !== width) surface.width = width;
  if (surface.height !== height) surface.height = height;
  const context = surface.getContext('2d', { willReadFrequently: true });
  if (!context) return undefined;
  try {
    context.drawImage(video, 0, 0, width, height);
    return frameStats(context.getImageData(0, 0, width, height).data);
  } catch {
    return undefined;
  }
}

export function classifyFrame({ brightness, variance }: FrameStats): FrameClass {
  if (brightness < 0.05 && variance < 40) return 'covered';
  if (brightness < 0.13) return 'dark';
  return 'ok';
}

/** A covered or dark picture hides the in-use warning: the user must fix that first. */
export function cameraOutcome(frame: FrameClass, inUse: boolean): CameraOutcome {
  if (frame !== 'ok') return frame;
  return inUse ? 'inuse' : 'ok';
}

const record = recordFor('camera');

const OUTCOMES: Record<CameraOutcome, [CheckState, string]> = {
  ok: ['pass', "You're in frame and looking good."],
  inuse: ['warn', "You look good. Another app's using the camera too, which can soften the picture."],
  dark: ['warn', 'A bit dim in here. Face a window if you can.'],
  covered: ['warn', "Can't see a thing. Is the lens covered?"],
};

export function cameraRecord(outcome: CameraOutcome): CheckResult {
  return record(...OUTCOMES[outcome]);
}

export const cameraChecking = (): CheckResult => record('checking', 'Checking…');
export const cameraNoPicture = (): CheckResult => record('fail', "Couldn't wake the camera.");
export const cameraBlocked = (): CheckResult =>
  record('needs-permission', "Camera's blocked. Flip it on to see yourself.");

/** The record for a camera that could not be opened; `missing`: there is no camera at all. */
export function cameraErrorRecord(error: unknown, missing: boolean): CheckResult {
  if (missing) return record('fail', 'No camera in sight.');
  if (mediaErrorName(error) === 'NotReadableError') {
    return record('warn', "Another app's hogging the camera right now.");
  }
  return cameraNoPicture();
}
