// The devices slice: the listed cameras, microphones and speakers, the
// access each class was last granted, and the user's choice among them
// (kept in the settings).

import type { DevicesActions, DevicesState, SliceTools } from './appState';
import { isListed, type DeviceEntry, type DeviceKind, type PermissionState } from './devices';

const DEVICE_KINDS: readonly DeviceKind[] = ['camera', 'mic', 'speaker'];

/** The id kept for a kind: the current one if still listed, else the first listed, else none. */
function chooseDevice(current: string | undefined, list: readonly DeviceEntry[]): string | undefined {
  if (isListed(current, list)) return current;
  return list[0]?.id;
}

export function createDevicesSlice({ set, get, action }: SliceTools): DevicesState & DevicesActions {
  return {
    cameras: [],
    mics: [],
    speakers: [],
    camPerm: undefined,
    micPerm: undefined,

    setDevices: action((cameras, mics, speakers) => {
      const { settings } = get();
      const listed: Record<DeviceKind, readonly DeviceEntry[]> = {
        camera: cameras,
        mic: mics,
        speaker: speakers,
      };
      const chosen: { -readonly [K in DeviceKind]?: string } = {};
      for (const kind of DEVICE_KINDS) {
        const id = chooseDevice(settings.defaultDevices[kind], listed[kind]);
        if (id !== undefined) chosen[kind] = id;
      }
      set({
        cameras: [...cameras],
        mics: [...mics],
        speakers: [...speakers],
        settings: { ...settings, defaultDevices: chosen },
      });
    }),

    selectDevice: action((kind: DeviceKind, id: string) => {
      const { settings, patchSettings, recheck } = get();
      patchSettings({ defaultDevices: { ...settings.defaultDevices, [kind]: id } });
      recheck(kind);
    }),

    setPerms: action((cam?: PermissionState, mic?: PermissionState) => {
      const { camPerm, micPerm } = get();
      set({ camPerm: cam ?? camPerm, micPerm: mic ?? micPerm });
    }),
  };
}
