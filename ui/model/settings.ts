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
  /** Show the window by itself before a call in the user's calendars. */
  readonly autoSurface: boolean;
  /** How long before a call the window shows: whole minutes, `LEAD_MINUTES_MIN`–`LEAD_MINUTES_MAX`. */
  readonly autoSurfaceLeadMinutes: number;
  /** ICS addresses the user added, in the order added. */
  readonly calendarSubscriptions: readonly string[];
  /** Ids of the calendars the user switched off. */
  readonly calendarsOff: readonly string[];
  /** What gets quiet while a check runs before a call. */
  readonly distractions: Distractions;
  readonly theme: Theme;
  readonly onboarded: boolean;
  readonly hushPadNudgeDismissed: boolean;
}

export const DEFAULT_HOTKEY = 'CmdOrCtrl+Shift+G';
export const SETTINGS_FILE = 'settings.json';
export const SETTINGS_KEY = 'settings';
export const LEAD_MINUTES_MIN = 0;
export const LEAD_MINUTES_MAX = 30;

/** A fresh defaults record, members in their canonical order. */
export function defaultSettings(): Settings {
  return {
    defaultDevices: {},
    autostart: false,
    hotkey: DEFAULT_HOTKEY,
    hotkeyEnabled: true,
    autoSurface: true,
    autoSurfaceLeadMinutes: 2,
    calendarSubscriptions: [],
    calendarsOff: [],
    distractions: { focusMode: false, pauseMedia: false, silenceApps: false },
    theme: 'system',
    onboarded: false,
    hushPadNudgeDismissed: false,
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isTextList = (value: unknown): boolean =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

/** A lead time in range: rounded to whole minutes and clamped; anything but a number gives `fallback`. */
export function leadMinutesOf(value: unknown, fallback: number): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return fallback;
  return Math.min(LEAD_MINUTES_MAX, Math.max(LEAD_MINUTES_MIN, Math.round(value)));
}

// Members that code reads as a given type: a stored value of another type
// gives the base's value rather than a crash or a wrong watch.
const TYPED_MEMBERS: readonly [keyof Settings, (value: unknown) => boolean][] = [
  ['defaultDevices', isPlainObject],
  ['distractions', isPlainObject],
  ['autoSurface', (value) => typeof value === 'boolean'],
  ['calendarSubscriptions', isTextList],
  ['calendarsOff', isTextList],
];

/**
 * Lays `over` on `base` member by member. Shallow: a nested record in `over`
 * replaces the base's nested record whole. A member of the wrong type for
 * the code that reads it keeps the base's value; the lead time is clamped.
 */
export function overlaySettings(base: Settings, over: Readonly<Record<string, unknown>>): Settings {
  const merged: Record<string, unknown> = { ...base, ...over };
  for (const [key, fits] of TYPED_MEMBERS) if (!fits(merged[key])) merged[key] = base[key];
  merged.autoSurfaceLeadMinutes = leadMinutesOf(merged.autoSurfaceLeadMinutes, base.autoSurfaceLeadMinutes);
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
