// The permission gate, the check before the others: probes camera and
// microphone access at the start of every preflight (and whenever the page is
// shown again) and publishes the two states, each allowed one once the
// device it names is known. It publishes no record of its own.

import type { Check, RunMark } from '../model/controller';
import type { AppState, AppStore } from '../model/store';
import { isListed, type PermissionState } from '../model/devices';
import {
  keepProbedMic,
  listDevices,
  probeCamera,
  probeMicrophone,
  releaseProbedMic,
  stopTracks,
} from './media';

/**
 * Lists the devices into the store; a listing is handed over even when the
 * run was cancelled meanwhile: a fresh listing is always valid. A failing
 * one leaves the lists as they were.
 */
async function listInto(store: AppStore): Promise<void> {
  try {
    const { cameras, mics, speakers } = await listDevices();
    store.getState().setDevices(cameras, mics, speakers);
  } catch {
    // The next listing will do.
  }
}

/**
 * Whether the checks already know which device of `kind` to open: an
 * earlier listing with access named the chosen one. A new listing could
 * then change that only if the device went away.
 */
function choiceKnown(store: AppStore, kind: 'camera' | 'mic'): boolean {
  const { settings, cameras, mics } = store.getState();
  return isListed(settings.defaultDevices[kind], kind === 'camera' ? cameras : mics);
}

export async function runPermissionGate(mark: RunMark, store: AppStore): Promise<void> {
  if (store.getState().paused) return;
  // The two classes are asked separately, side by side, and each state is
  // published as it comes: a camera takes up to a second or more to open,
  // and the noise check, the longest, starts on the microphone's answer
  // alone. A cancelled probe still runs to its end (its streams are
  // stopped as usual); only its answers are dropped, and its microphone,
  // if kept and not yet taken, is let go.
  //
  // Labels and ids only come with access: an answer that allows a device
  // goes out once the devices are listed, so that the checks it starts
  // open the device the settings name from the first. Published before the
  // listing, it started them on the default device, and the listing a
  // moment later (which names the first device listed when none was
  // chosen) restarted them: the camera opened twice within some 50 ms on
  // the first preflight after a start, and the noise check began its
  // listening again. Once an earlier listing has named the device, the
  // answer goes out at once and the listing runs beside the checks: it
  // takes some 100 ms, which every preflight would otherwise wait.
  mark.onCancel(releaseProbedMic);
  const listed = async (state: PermissionState, kind: 'camera' | 'mic'): Promise<void> => {
    if (state !== 'granted') return;
    if (choiceKnown(store, kind)) void listInto(store);
    else await listInto(store);
  };
  const microphone = probeMicrophone().then(async ({ state, stream }) => {
    await listed(state, 'mic');
    if (mark.cancelled) {
      if (stream) stopTracks(stream);
      return state;
    }
    // Kept before the state goes out: the noise check starts on it.
    if (stream) keepProbedMic(stream);
    store.getState().setPerms(undefined, state);
    return state;
  });
  const camera = probeCamera().then(async (cam) => {
    await listed(cam, 'camera');
    if (!mark.cancelled) store.getState().setPerms(cam, undefined);
    return cam;
  });
  await Promise.all([microphone, camera]);
}

export const permissionGateRestartKeys = (s: AppState) => [s.gateToken, s.paused];

export const permissionGate: Check = { restartKeys: permissionGateRestartKeys, run: runPermissionGate };
