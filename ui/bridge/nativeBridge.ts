// The page's side of the native commands (the core's own, the calendar's and
// the quiet ones), the window, the key-value store and the events: `NativePort`, the one way the page reaches the
// native core (`make lint` holds every other file off the transport's invoke). Each function sends exactly its
// command's argument keys and checks the answer here, once; the rejection
// policy of each is part of the contract with its callers (see the comment on
// each). `nativeBridge` is the port over the real transport; tests build one
// over a fake core with `createNativePort`.

import {
  type Call,
  type CallWatch,
  type QuietSupport,
  type UpcomingCalls,
  countIn,
  isCall,
  isQuietSupport,
  isUpcomingCalls,
} from './beforeCallAnswers';
import { errorText, invoke, listen } from './transport';

export type { Call, CalendarInfo, CallWatch, QuietSupport, UpcomingCalls } from './beforeCallAnswers';

/** The states the status item shows: the page's verdict texts. */
export type TrayState = 'idle' | 'checking' | 'not-ready' | 'ready-with-notes' | 'almost' | 'ready';

export type NetKind = 'wifi' | 'ethernet' | 'vpn' | 'offline' | 'other';

/** The primary network interface as the native core classifies it. */
export interface NetInterface {
  readonly kind: NetKind;
  readonly label: string;
}

export type Unlisten = () => void;

/** The one window the page lives in. Each call rejects with the text. */
export interface AppWindow {
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  startDragging(): Promise<void>;
  /**
   * Asks to be laid out and painted once while the window stays hidden; true
   * when that started (the page is then visible to itself until told
   * otherwise, see `onPrerenderEnded`). Rejects with the text.
   */
  prerender(): Promise<boolean>;
  /** Tells the native core the prerender has painted. Rejects with the text. */
  prerendered(): Promise<void>;
  /**
   * Tells the native core this page, loaded afresh, has painted: the window
   * drops the last frame of the page before it. Rejects with the text.
   */
  pagePainted(): Promise<void>;
}

export interface StoreOptions {
  /** Write the file shortly after every change. */
  readonly autoSave: boolean;
  /** Values the store starts with when the file has none; null for none. */
  readonly defaults: Readonly<Record<string, unknown>> | null;
}

/** A value read from the store, and whether the key exists at all. */
export interface StoreEntry {
  readonly exists: boolean;
  readonly value: unknown;
}

/** An open key-value store, named by its file. Each call rejects with the text. */
export interface KeyValueStore {
  readonly path: string;
  get(key: string): Promise<StoreEntry>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

function isStoreEntry(value: unknown): value is StoreEntry {
  return (
    typeof value === 'object' && value !== null && typeof (value as { exists?: unknown }).exists === 'boolean'
  );
}

const NET_KINDS: ReadonlySet<unknown> = new Set<NetKind>(['wifi', 'ethernet', 'vpn', 'offline', 'other']);

function isNetInterface(value: unknown): value is NetInterface {
  if (typeof value !== 'object' || value === null) return false;
  const { kind, label } = value as Record<string, unknown>;
  return NET_KINDS.has(kind) && typeof label === 'string';
}

export interface NativePort {
  /** Never rejects: a status item that cannot be updated is not worth a word. */
  set_tray_state(state: TrayState): Promise<void>;
  /** `accelerator` is always sent; an empty or missing shortcut goes as null. Rejects with the text. */
  set_global_shortcut(accelerator: string | null | undefined): Promise<void>;
  /** Rejects with the text; the camera check reads a rejection as false. */
  camera_in_use(): Promise<boolean>;
  /** Rejects with the text, also for an answer that is not a link record. */
  active_network(): Promise<NetInterface>;
  /** Rejects with the text. */
  autostart_enabled(): Promise<boolean>;
  /** Rejects with the text. */
  set_autostart(enabled: boolean): Promise<void>;
  /** Rejects with the text. */
  open_privacy_settings(pane: 'camera' | 'microphone'): Promise<void>;
  /** Never rejects: a failure is logged as "open url failed". */
  open_external_url(url: string): Promise<void>;
  /** Never rejects: the watch is the native core's own business once told; a failure is logged. */
  set_call_watch(watch: CallWatch): Promise<void>;
  /** Rejects with the text, also for an answer that is not a call list. */
  upcoming_calls(): Promise<UpcomingCalls>;
  /** Resolves when the address gives a calendar; rejects with the text to show beside the field. */
  check_calendar_address(url: string): Promise<void>;
  /** Rejects with the text, also for an answer that is not a support record. */
  quiet_support(): Promise<QuietSupport>;
  // The quiet calls never reject and never wait on anything the user sees:
  // a player, a desktop setting or a sound stream that would not follow is
  // not worth a word. A failure is logged and reads as nothing done.
  /** How many players were paused. */
  pause_media(): Promise<number>;
  resume_media(): Promise<void>;
  /** Whether notifications are held now; `until` in ms since the epoch, null for the core's own limit. */
  hold_notifications(until: number | null): Promise<boolean>;
  release_notifications(): Promise<void>;
  /** How many other applications' streams were muted. */
  quiet_other_apps(): Promise<number>;
  unquiet_other_apps(): Promise<void>;
  /**
   * Hands the native core what a page loaded afresh (after its web process
   * was let go) should show again. Never rejects: a failure is logged.
   */
  keepPageState(state: Readonly<Record<string, unknown>>): Promise<void>;
  /** What the page before this one kept; null when nothing (or no object) was. Never rejects. */
  keptPageState(): Promise<Readonly<Record<string, unknown>> | null>;
  /** The window the page lives in. */
  readonly window: AppWindow;
  /**
   * Opens (or reuses) the key-value store kept in the file `path` of the
   * application's data folder. Rejects with the text, as do its calls.
   */
  loadStore(path: string, options: StoreOptions): Promise<KeyValueStore>;
  /** The status-item menu or the global shortcut asked for a preflight. */
  onRunPreflight(callback: () => void): Promise<Unlisten>;
  /** The status-item menu asked for the settings. */
  onOpenSettings(callback: () => void): Promise<Unlisten>;
  /** A granted prerender is over: the window is about to be really shown. */
  onPrerenderEnded(callback: () => void): Promise<Unlisten>;
  /** The upcoming calls or the calendars changed; a malformed payload is dropped. */
  onCallsChanged(callback: (upcoming: UpcomingCalls) => void): Promise<Unlisten>;
  /** The native core has shown the window by itself before this call; a malformed payload is dropped. */
  onCallSoon(callback: (call: Call) => void): Promise<Unlisten>;
  /** The native core let the held notifications go (the time was up, or the user ended it). */
  onFocusEnded(callback: () => void): Promise<Unlisten>;
}

/** Sends a command; rejects with the native core's text (a string). */
export type Invoke = (cmd: string, args?: Readonly<Record<string, unknown>>) => Promise<unknown>;
/** Registers an event listener; resolves to the function that removes it. */
export type Listen = (name: string, listener: (payload: unknown) => void) => Promise<Unlisten>;

export function createNativePort(invoke: Invoke, listen: Listen): NativePort {
  const command = async (cmd: string, args: Readonly<Record<string, unknown>> = {}): Promise<void> => {
    await invoke(cmd, args);
  };
  /** A call whose failure is logged and answered with `fallback`. */
  const quietly = async <T>(
    cmd: string,
    args: Readonly<Record<string, unknown>>,
    read: (answer: unknown) => T,
    fallback: T,
  ): Promise<T> => {
    try {
      return read(await invoke(cmd, args));
    } catch (reason) {
      console.warn(`${cmd} failed`, errorText(reason));
      return fallback;
    }
  };
  const nothing = (): void => undefined;
  return {
    async set_tray_state(state: TrayState): Promise<void> {
      await command('set_tray_state', { state }).catch(() => undefined);
    },

    set_global_shortcut(accelerator: string | null | undefined): Promise<void> {
      return command('set_global_shortcut', { accelerator: accelerator ? accelerator : null });
    },

    async camera_in_use(): Promise<boolean> {
      return (await invoke('camera_in_use')) === true;
    },

    async active_network(): Promise<NetInterface> {
      const answer = await invoke('active_network');
      if (!isNetInterface(answer)) throw 'active_network answered an unexpected value';
      return answer;
    },

    async autostart_enabled(): Promise<boolean> {
      return (await invoke('autostart_enabled')) === true;
    },

    set_autostart(enabled: boolean): Promise<void> {
      return command('set_autostart', { enabled });
    },

    open_privacy_settings(pane: 'camera' | 'microphone'): Promise<void> {
      return command('open_privacy_settings', { pane });
    },

    async open_external_url(url: string): Promise<void> {
      await command('open_external_url', { url }).catch((reason: unknown) => {
        console.warn('open url failed', errorText(reason));
      });
    },

    set_call_watch(watch: CallWatch): Promise<void> {
      const { enabled, leadMinutes, subscriptions, calendarsOff } = watch;
      return quietly(
        'set_call_watch',
        { enabled, leadMinutes, subscriptions, calendarsOff },
        nothing,
        undefined,
      );
    },

    async upcoming_calls(): Promise<UpcomingCalls> {
      const answer = await invoke('upcoming_calls');
      if (!isUpcomingCalls(answer)) throw 'upcoming_calls answered an unexpected value';
      return answer;
    },

    check_calendar_address(url: string): Promise<void> {
      return command('check_calendar_address', { url });
    },

    async quiet_support(): Promise<QuietSupport> {
      const answer = await invoke('quiet_support');
      if (!isQuietSupport(answer)) throw 'quiet_support answered an unexpected value';
      return answer;
    },

    pause_media: () => quietly('pause_media', {}, (answer) => countIn(answer, 'paused'), 0),
    resume_media: () => quietly('resume_media', {}, nothing, undefined),
    hold_notifications: (until: number | null) =>
      quietly(
        'hold_notifications',
        { until },
        (answer) =>
          typeof answer === 'object' && answer !== null && (answer as { held?: unknown }).held === true,
        false,
      ),
    release_notifications: () => quietly('release_notifications', {}, nothing, undefined),
    quiet_other_apps: () => quietly('quiet_other_apps', {}, (answer) => countIn(answer, 'muted'), 0),
    unquiet_other_apps: () => quietly('unquiet_other_apps', {}, nothing, undefined),

    keepPageState: (state) => quietly('page:keep_state', { state }, nothing, undefined),
    keptPageState: () =>
      quietly(
        'page:kept_state',
        {},
        (answer) =>
          typeof answer === 'object' && answer !== null && !Array.isArray(answer)
            ? (answer as Readonly<Record<string, unknown>>)
            : null,
        null,
      ),

    window: {
      show: () => command('window:show'),
      hide: () => command('window:hide'),
      setFocus: () => command('window:set_focus'),
      startDragging: () => command('window:start_dragging'),
      prerender: async () => (await invoke('window:prerender')) === true,
      prerendered: () => command('window:prerendered'),
      pagePainted: () => command('window:page_painted'),
    },

    async loadStore(path: string, options: StoreOptions): Promise<KeyValueStore> {
      await command('store:load', { path, autoSave: options.autoSave, defaults: options.defaults });
      return {
        path,
        async get(key) {
          const answer = await invoke('store:get', { path, key });
          if (!isStoreEntry(answer)) throw 'store:get answered an unexpected value';
          return { exists: answer.exists, value: answer.exists ? answer.value : undefined };
        },
        set: (key, value) => command('store:set', { path, key, value }),
        save: () => command('store:save', { path }),
      };
    },

    onRunPreflight(callback: () => void): Promise<Unlisten> {
      return listen('run-preflight', () => callback());
    },

    onOpenSettings(callback: () => void): Promise<Unlisten> {
      return listen('open-settings', () => callback());
    },

    onPrerenderEnded(callback: () => void): Promise<Unlisten> {
      return listen('prerender-ended', () => callback());
    },

    onCallsChanged(callback: (upcoming: UpcomingCalls) => void): Promise<Unlisten> {
      return listen('calls-changed', (payload) => {
        if (isUpcomingCalls(payload)) callback(payload);
        else console.warn('calls-changed carried an unexpected value');
      });
    },

    onCallSoon(callback: (call: Call) => void): Promise<Unlisten> {
      return listen('call-soon', (payload) => {
        const call =
          typeof payload === 'object' && payload !== null ? (payload as { call?: unknown }).call : undefined;
        if (isCall(call)) callback(call);
        else console.warn('call-soon carried an unexpected value');
      });
    },

    onFocusEnded(callback: () => void): Promise<Unlisten> {
      return listen('focus-ended', () => callback());
    },
  };
}

/** The port over the real transport: WebKit's message handler and the event hub. */
export const nativeBridge: NativePort = createNativePort(invoke, listen);
