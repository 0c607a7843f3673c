// The persisted settings record: its defaults, how a stored record is laid
// over them, and how the page registers the shortcut and writes the file.
// The native core never reads the file; it learns the shortcut by command.

import type { KeyValueStore, NativePort } from '../bridge/nativeBridge';
import { errorText } from '../bridge/transport';

export interface DefaultDevices {
  readonly camera?: string;
  readonly mic?: string;
  readonly speaker?: string;
}

export interface Distractions {
  readonly focusMode: boolean;
  readonly pauseMedia: boolean;
  readonly silenceApps: boolean;
}

export type Theme = 'system' | 'light' | 'dark';

/**
 * The settings record. Members unknown to this version that were found in the
 * file are carried along at run time and written back unchanged.
 */
export interface Settings {
  readonly defaultDevices: DefaultDevices;
  readonly autostart: boolean;
  readonly hotkey: string;
  readonly hotkeyEnabled: boolean;
  /** Read by no code yet: kept and written back for the features to come. */
  readonly autoSurfaceLeadMinutes: number;
  /** Read by no code yet: kept and written back for the features to come. */
  readonly distractions: Distractions;
  readonly theme: Theme;
  readonly onboarded: boolean;
  readonly hushPadNudgeDismissed: boolean;
}

export const DEFAULT_HOTKEY = 'CmdOrCtrl+Shift+G';
export const SETTINGS_FILE = 'settings.json';
export const SETTINGS_KEY = 'settings';

/** A fresh defaults record, members in their canonical order. */
export function defaultSettings(): Settings {
  return {
    defaultDevices: {},
    autostart: false,
    hotkey: DEFAULT_HOTKEY,
    hotkeyEnabled: true,
    autoSurfaceLeadMinutes: 2,
    distractions: { focusMode: false, pauseMedia: false, silenceApps: false },
    theme: 'system',
    onboarded: false,
    hushPadNudgeDismissed: false,
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Lays `over` on `base` member by member. Shallow: a nested record in `over`
 * replaces the base's nested record whole. A `defaultDevices` that is not an
 * object is ignored, since every device listing reads members of it.
 */
export function overlaySettings(base: Settings, over: Readonly<Record<string, unknown>>): Settings {
  const merged: Record<string, unknown> = { ...base, ...over };
  if (!isPlainObject(merged.defaultDevices)) merged.defaultDevices = base.defaultDevices;
  return merged as unknown as Settings;
}

/** The defaults overlaid with a stored value; anything but a JSON object counts as nothing stored. */
export function settingsFromStored(stored: unknown): Settings {
  return isPlainObject(stored) ? overlaySettings(defaultSettings(), stored) : defaultSettings();
}

/** The shortcut to register for a record: none when switched off or empty. */
export function acceleratorOf(settings: Settings): string | null {
  return settings.hotkeyEnabled === true && typeof settings.hotkey === 'string' && settings.hotkey !== ''
    ? settings.hotkey
    : null;
}

/**
 * The page's handle on the settings file: opened by the load and reused by
 * every write (a write opens it itself when the load failed or is still on).
 */
export class SettingsFile {
  private settingsStore: Promise<KeyValueStore> | undefined;

  constructor(private readonly native: NativePort) {}

  // One opening shared by concurrent callers; a failed one is tried again next time.
  private open(): Promise<KeyValueStore> {
    this.settingsStore ??= this.native
      .loadStore(SETTINGS_FILE, { autoSave: true, defaults: null })
      .catch((error: unknown) => {
        this.settingsStore = undefined;
        throw error;
      });
    return this.settingsStore;
  }

  /** Reads the stored record laid over the defaults. Rejects when the store cannot be opened or read. */
  async load(): Promise<Settings> {
    const entry = await (await this.open()).get(SETTINGS_KEY);
    return settingsFromStored(entry.exists ? entry.value : null);
  }

  /** Writes the whole record at once; a failure is logged and the record stays in memory only. */
  async persistSettings(settings: Settings): Promise<void> {
    try {
      const store = await this.open();
      await store.set(SETTINGS_KEY, settings);
      await store.save();
    } catch (error) {
      console.warn('settings persist failed', errorText(error));
    }
  }
}
