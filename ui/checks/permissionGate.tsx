// The permission gate: probes camera and microphone access at the start of
// every preflight (and whenever the page is shown again), publishes the two
// states and, once something is allowed, lists the devices with their names.

import type { RunMark } from '../model/controller';
import type { AppStore } from '../model/createAppStore';
import { useController } from '../model/store';
import { listDevices, probePermissions, releaseProbedMic } from './media';

export async function runPermissionGate(mark: RunMark, store: AppStore): Promise<void> {
  if (store.getState().paused) return;
  // A cancelled probe still runs to its end (its streams are stopped as
  // usual); only its answer is dropped.
  const { cam, mic } = await probePermissions();
  if (mark.cancelled) {
    releaseProbedMic();
    return;
  }
  store.getState().setPerms(cam, mic);
  if (cam !== 'granted' && mic !== 'granted') return;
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

/** Sits beside the check cards; shows nothing. */
export function PermissionGate() {
  useController((s) => [s.gateToken, s.paused], runPermissionGate);
  return null;
}
