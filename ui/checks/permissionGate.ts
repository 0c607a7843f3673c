// The permission gate, the check before the others: probes camera and
// microphone access at the start of every preflight (and whenever the page is
// shown again), publishes the two states and, once something is allowed,
// lists the devices with their names. It publishes no record of its own.

import type { Check, RunMark } from '../model/controller';
import type { AppState, AppStore } from '../model/store';
import type { PermissionState } from '../model/devices';
import {
  keepProbedMic,
  listDevices,
  probeCamera,
  probeMicrophone,
  releaseProbedMic,
  stopTracks,
} from './media';

export async function runPermissionGate(mark: RunMark, store: AppStore): Promise<void> {
  if (store.getState().paused) return;
  // The two classes are asked separately, side by side, and each state is
  // published as it comes: a camera takes up to a second or more to open,
  // and the noise check, the longest, starts on the microphone's answer
  // alone. A cancelled probe still runs to its end (its streams are
  // stopped as usual); only its answers are dropped, and its microphone,
  // if kept and not yet taken, is let go.
  mark.onCancel(releaseProbedMic);
  const microphone = probeMicrophone().then(({ state, stream }) => {
    if (mark.cancelled) {
      if (stream) stopTracks(stream);
      return state;
    }
    // Kept before the state goes out: the noise check starts on it.
    if (stream) keepProbedMic(stream);
    store.getState().setPerms(undefined, state);
    return state;
  });
  const camera = probeCamera().then((cam) => {
    if (!mark.cancelled) store.getState().setPerms(cam, undefined);
    return cam;
  });
  const [mic, cam]: PermissionState[] = await Promise.all([microphone, camera]);
  if (mark.cancelled || (cam !== 'granted' && mic !== 'granted')) return;
  try {
    // Labels only come with access, so this listing brings the real names.
    // It is handed over even if the run is cancelled meanwhile: a fresh
    // listing is always valid.
    const { cameras, mics, speakers } = await listDevices();
    store.getState().setDevices(cameras, mics, speakers);
  } catch {
    // The lists stay as they were; the next listing will do.
  }
}

export const permissionGateRestartKeys = (s: AppState) => [s.gateToken, s.paused];

export const permissionGate: Check = { restartKeys: permissionGateRestartKeys, run: runPermissionGate };
