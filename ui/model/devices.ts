// Device and access vocabulary shared by the store, the media checks and the
// device selectors.

/** One listed device: the platform's opaque id and the name shown for it. */
export interface DeviceEntry {
  readonly id: string;
  readonly label: string;
}

/** Whether `id` names a device of `list`; an empty id (listed without access) names none. */
export function isListed(id: string | undefined, list: readonly DeviceEntry[]): boolean {
  return Boolean(id) && list.some((device) => device.id === id);
}

/** The device kinds a user selects; written like the ids of their checks. */
export type DeviceKind = 'camera' | 'mic' | 'speaker';

/** Access to one device class as last probed. */
export type PermissionState = 'granted' | 'denied' | 'unknown';
