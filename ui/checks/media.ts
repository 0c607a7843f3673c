// Camera and microphone access, device listing and the page's one audio
// context: the common ground of the camera, microphone, noise and speaker
// checks.

import type { DeviceEntry, PermissionState } from '../model/devices';

/** The name of a failed request's error ("NotAllowedError"…), if it has one. */
export function mediaErrorName(error: unknown): string | undefined {
  if (typeof error !== 'object' || error === null || !('name' in error)) return undefined;
  const { name } = error;
  return typeof name === 'string' && name !== '' ? name : undefined;
}

const DENIED = new Set(['NotAllowedError', 'SecurityError']);
// These name a device that is busy, absent or unable to meet the request:
// access itself was allowed, and the check that opens the device says so.
const GRANTED = new Set(['NotReadableError', 'NotFoundError', 'OverconstrainedError', 'AbortError']);

export function classifyMediaError(error: unknown): PermissionState {
  const name = mediaErrorName(error);
  if (name === undefined) return 'unknown';
  if (DENIED.has(name)) return 'denied';
  if (GRANTED.has(name)) return 'granted';
  return 'unknown';
}

/** Stops every track, which releases the devices behind the stream. */
export function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

/** Rejects like a platform without media capture when there is none (insecure page, old engine). */
export function getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream> {
  const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  if (!devices || typeof devices.getUserMedia !== 'function') {
    return Promise.reject(new Error('media capture is not available'));
  }
  try {
    return devices.getUserMedia(constraints);
  } catch (error) {
    return Promise.reject(error);
  }
}

export interface DeviceAccess {
  state: PermissionState;
  /** The stream the probe opened, still live, when access was granted; the caller owns it. */
  stream?: MediaStream;
}

/** Asks for access by opening the device; a refusal is classified, never thrown. */
async function probeAccess(constraints: MediaStreamConstraints): Promise<DeviceAccess> {
  try {
    return { state: 'granted', stream: await getUserMedia(constraints) };
  } catch (error) {
    return { state: classifyMediaError(error) };
  }
}

/** Camera access: the camera is opened and released at once. */
export async function probeCamera(): Promise<PermissionState> {
  const { state, stream } = await probeAccess({ video: true });
  if (stream) stopTracks(stream);
  return state;
}

/**
 * Microphone access, asked for the raw microphone the noise check listens
 * to, so that the stream can be handed to it (`keepProbedMic`).
 */
export function probeMicrophone(): Promise<DeviceAccess> {
  return probeAccess(rawMicConstraints(undefined));
}

/**
 * The microphone stream the last access probe opened, kept for a moment:
 * the noise check listens right after the probe, and opening the device
 * again would cost it a fifth of a second. Released unless taken in time.
 */
let probedMic: { stream: MediaStream; expiry: ReturnType<typeof setTimeout> } | undefined;

/** How long the probe's microphone waits to be taken. */
export const PROBED_MIC_KEPT_MS = 1000;

/** Keeps a probe's microphone for the noise check, in place of one kept before. */
export function keepProbedMic(stream: MediaStream): void {
  releaseProbedMic();
  probedMic = { stream, expiry: setTimeout(releaseProbedMic, PROBED_MIC_KEPT_MS) };
}

/** Lets the kept microphone go now. */
export function releaseProbedMic(): void {
  if (!probedMic) return;
  clearTimeout(probedMic.expiry);
  stopTracks(probedMic.stream);
  probedMic = undefined;
}

/**
 * The probe's microphone stream, still open and raw, when it is the device
 * asked for (`undefined`: the default one); the caller owns it from then on.
 */
export function takeProbedMic(deviceId: string | undefined): MediaStream | undefined {
  const kept = probedMic;
  if (!kept) return undefined;
  clearTimeout(kept.expiry);
  probedMic = undefined;
  const [track] = kept.stream.getAudioTracks();
  const same = !deviceId || track?.getSettings().deviceId === deviceId;
  if (track?.readyState === 'live' && same) return kept.stream;
  stopTracks(kept.stream);
  return undefined;
}

export interface DeviceLists {
  cameras: DeviceEntry[];
  mics: DeviceEntry[];
  speakers: DeviceEntry[];
}

const KINDS = {
  videoinput: { list: 'cameras', word: 'Camera' },
  audioinput: { list: 'mics', word: 'Microphone' },
  audiooutput: { list: 'speakers', word: 'Speaker' },
} as const satisfies Record<MediaDeviceKind, { list: keyof DeviceLists; word: string }>;

/** Builds the three lists in platform order, each device once; unlabelled devices get "Camera 1", "Camera 2"… */
export function deviceLists(
  devices: readonly Pick<MediaDeviceInfo, 'deviceId' | 'kind' | 'label'>[],
): DeviceLists {
  const lists: DeviceLists = { cameras: [], mics: [], speakers: [] };
  const unlabelled: Record<keyof DeviceLists, number> = { cameras: 0, mics: 0, speakers: 0 };
  // A device the engine hears of twice (on PipeWire through both of
  // GStreamer's device providers) is one device to the user: listed once.
  const seen = new Set<string>();
  for (const device of devices) {
    if (!Object.hasOwn(KINDS, device.kind)) continue;
    const key = `${device.kind} ${device.deviceId}`;
    if (device.deviceId !== '' && seen.has(key)) continue;
    seen.add(key);
    const { list, word } = KINDS[device.kind];
    const label = device.label !== '' ? device.label : `${word} ${++unlabelled[list]}`;
    lists[list].push({ id: device.deviceId, label });
  }
  return lists;
}

/**
 * Whether a failed open means there is no such device at all. WebKitGTK
 * answers a request for a kind it has no device of with "OverconstrainedError"
 * ("Invalid constraint"), not "NotFoundError", so a refusal that names no
 * access problem or busy device is checked against the device list.
 */
export async function deviceMissing(error: unknown, kind: 'videoinput' | 'audioinput'): Promise<boolean> {
  const name = mediaErrorName(error);
  if (name === 'NotFoundError') return true;
  if (name !== 'OverconstrainedError') return false;
  try {
    const { cameras, mics } = await listDevices();
    return (kind === 'videoinput' ? cameras : mics).length === 0;
  } catch {
    return false;
  }
}

/** Rejects when the platform's listing fails or there is none. */
export async function listDevices(): Promise<DeviceLists> {
  const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  if (!devices || typeof devices.enumerateDevices !== 'function') {
    throw new Error('device listing is not available');
  }
  return deviceLists(await devices.enumerateDevices());
}

declare global {
  interface Window {
    webkitAudioContext?: typeof AudioContext;
  }
}

let audioContext: AudioContext | undefined;
/** How many users need the context running now. */
let holds = 0;

/**
 * The page's one audio context, created on first use and again after it was
 * let go. A suspended context is asked to resume (not awaited: callers that
 * need it running wait themselves). Throws when the platform has no Web Audio.
 */
export function sharedAudioContext(): AudioContext {
  if (!audioContext) {
    const Context = window.AudioContext ?? window.webkitAudioContext;
    if (!Context) throw new Error('Web Audio is not available');
    audioContext = new Context();
  }
  if (audioContext.state === 'suspended') {
    // A refusal here is answered by the next gesture's resume.
    audioContext.resume().catch(() => undefined);
  }
  return audioContext;
}

/** The shared context, kept running until `release()` (which may be called more than once). */
export interface AudioHold {
  readonly context: AudioContext;
  release(): void;
}

/** A close due once the current task is over, unless a hold comes first. */
let closeDue: ReturnType<typeof setTimeout> | undefined;

/**
 * Holds the shared context running for as long as a check listens or plays:
 * a running context keeps a stream to the sound server open and wakes its
 * audio threads many hundred times a second even in silence, so it is let go
 * when the last hold is released. Throws like `sharedAudioContext`.
 */
export function holdSharedAudio(): AudioHold {
  const context = sharedAudioContext();
  holds++;
  let held = true;
  return {
    context,
    release() {
      if (!held) return;
      held = false;
      holds--;
      // A restarted check releases its old run's hold just before the new
      // run takes one: letting go in between would cost that run a new
      // context (some 70 ms) before it can listen.
      if (holds > 0) return;
      clearTimeout(closeDue);
      closeDue = setTimeout(() => {
        if (holds === 0) closeSharedAudio();
      }, 0);
    },
  };
}

/**
 * A new context's clock passes this once its sound flows. WebKit's output to
 * PulseAudio renders its first 0.1 s and then stands still for 0.4 to 1 s
 * (more on a loaded machine) before it catches up at once: the context says
 * "running" meanwhile, what it plays then comes too late to be heard, and
 * analysers keep their first samples.
 */
const FLOWING_AFTER_S = 0.15;
/** How long a context's clock may take to get there before it is taken for stuck. */
const FLOW_WAIT_MS = 3000;
/** Contexts tried before the last one is taken as it is. */
const FLOW_TRIES = 2;

/** Whether the context's clock reaches `FLOWING_AFTER_S` within `FLOW_WAIT_MS`. */
async function clockFlows(context: BaseAudioContext): Promise<boolean> {
  const deadline = performance.now() + FLOW_WAIT_MS;
  while (context.currentTime < FLOWING_AFTER_S) {
    if (performance.now() >= deadline) return false;
    await delay(25);
  }
  return true;
}

/**
 * Holds the shared context once it runs and its sound flows; a context that
 * stands still is replaced. A resume refused for want of a user gesture
 * gives the hold of a context that is not running (the caller waits for the
 * gesture); any other refusal rejects, as the engine cannot open a sound
 * device. Throws like `sharedAudioContext`.
 */
export async function holdRunningAudio(): Promise<AudioHold> {
  for (let attempt = 1; ; attempt++) {
    const hold = holdSharedAudio();
    try {
      await hold.context.resume();
    } catch (error) {
      if (mediaErrorName(error) === 'NotAllowedError') return hold;
      hold.release();
      throw error;
    }
    if (hold.context.state !== 'running' || attempt === FLOW_TRIES || (await clockFlows(hold.context))) {
      return hold;
    }
    hold.release();
    closeSharedAudio();
  }
}

/**
 * Lets the audio output go: when nothing holds the context, and at once
 * while the page is hidden (the checks stop then and release their holds).
 * The context is closed, not suspended: on PulseAudio WebKit's audio output
 * never flows again after a suspend and a resume (the context reads
 * "running" while its clock stands still and nothing reaches the speaker or
 * the analysers), while a new context starts as fast as a resume does.
 */
export function closeSharedAudio(): void {
  const context = audioContext;
  if (!context) return;
  audioContext = undefined;
  context.close().catch(() => undefined);
}

/** The checks' paced waits. */
export const delay = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

/** Audio straight from the microphone: the checks judge the raw signal. */
export function rawMicConstraints(deviceId: string | undefined): MediaStreamConstraints {
  return {
    audio: {
      echoCancellation: false,
      noiseSuppression: false,
      autoGainControl: false,
      ...(deviceId ? { deviceId: { exact: deviceId } } : {}),
    },
  };
}
