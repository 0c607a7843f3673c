// The page's side of the eight native commands and two events. Each function
// sends exactly its command's argument keys; the rejection policy of each is
// part of the contract with its callers (see the comment on each).

import type { TrayState } from '../model/checks';
import { errorText, invoke, listen } from './transport';

export type NetKind = 'wifi' | 'ethernet' | 'vpn' | 'offline' | 'other';

/** The primary network interface as the native core classifies it. */
export interface NetInterface {
  readonly kind: NetKind;
  readonly label: string;
}

export type Unlisten = () => void;

const NET_KINDS: ReadonlySet<unknown> = new Set<NetKind>(['wifi', 'ethernet', 'vpn', 'offline', 'other']);

function isNetInterface(value: unknown): value is NetInterface {
  if (typeof value !== 'object' || value === null) return false;
  const { kind, label } = value as Record<string, unknown>;
  return NET_KINDS.has(kind) && typeof label === 'string';
}

async function command(cmd: string, args: Readonly<Record<string, unknown>> = {}): Promise<void> {
  await invoke(cmd, args);
}

export const nativeBridge = {
  /** Never rejects: a status item that cannot be updated is not worth a word. */
  async set_tray_state(state: TrayState): Promise<void> {
    await command('set_tray_state', { state }).catch(() => undefined);
  },

  /** `accelerator` is always sent; an empty or missing shortcut goes as null. Rejects with the text. */
  set_global_shortcut(accelerator: string | null | undefined): Promise<void> {
    return command('set_global_shortcut', { accelerator: accelerator ? accelerator : null });
  },

  /** Rejects with the text; the camera check reads a rejection as false. */
  async camera_in_use(): Promise<boolean> {
    return (await invoke('camera_in_use')) === true;
  },

  /** Rejects with the text; the network check substitutes its own record. */
  async active_network(): Promise<NetInterface> {
    const answer = await invoke('active_network');
    if (!isNetInterface(answer)) throw 'active_network answered an unexpected value';
    return answer;
  },

  /** Rejects with the text. */
  async autostart_enabled(): Promise<boolean> {
    return (await invoke('autostart_enabled')) === true;
  },

  /** Rejects with the text. */
  set_autostart(enabled: boolean): Promise<void> {
    return command('set_autostart', { enabled });
  },

  /** Rejects with the text; callers let it through. */
  open_privacy_settings(pane: 'camera' | 'microphone'): Promise<void> {
    return command('open_privacy_settings', { pane });
  },

  /** Never rejects: a failure is logged as "open url failed". */
  async open_external_url(url: string): Promise<void> {
    await command('open_external_url', { url }).catch((reason: unknown) => {
      console.warn('open url failed', errorText(reason));
    });
  },

  /** The status-item menu or the global shortcut asked for a preflight. */
  onRunPreflight(callback: () => void): Promise<Unlisten> {
    return listen('run-preflight', () => callback());
  },

  /** The status-item menu asked for the settings. */
  onOpenSettings(callback: () => void): Promise<Unlisten> {
    return listen('open-settings', () => callback());
  },
};

export type NativeBridge = typeof nativeBridge;
