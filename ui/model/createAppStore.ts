// The page's one state store. Shared state changes only through the named
// actions below, each replacing the fields it changes with new values (a
// shallow merge that always builds new records, so observers see every
// change). The store is also the page's only voice to the status item: one
// subscription sends the verdict after every new set of results (a result
// update, re-check or preflight start, even when the verdict stays the same)
// and whenever interrupting or resuming the checks changes it.

import { createStore, type StoreApi } from 'zustand/vanilla';
import type { NativePort } from '../bridge/nativeBridge';
import { errorText } from '../bridge/transport';
import {
  CHECK_IDS,
  bareResult,
  computeVerdict,
  trayState,
  type CheckId,
  type CheckResult,
  type CheckResults,
  type Verdict,
} from './checks';
import type { DeviceEntry, DeviceKind, PermissionState } from './devices';
import { SettingsFile, acceleratorOf, defaultSettings, overlaySettings, type Settings } from './settings';

export type RunTokens = Readonly<Record<CheckId, number>>;

/** What the native core holds as the global shortcut, as far as its answers tell. */
export interface ShortcutRegistration {
  /** The accelerator registered now; null: none (never sent, switched off, or refused). */
  readonly active: string | null;
  /** The native core's own text for the last refusal; null once a registration succeeded. */
  readonly refusal: string | null;
}

export interface AppState {
  readonly settings: Settings;
  /** Set once the start-up load has finished, successfully or not. */
  readonly settingsLoaded: boolean;
  readonly cameras: readonly DeviceEntry[];
  readonly mics: readonly DeviceEntry[];
  readonly speakers: readonly DeviceEntry[];
  readonly results: CheckResults;
  /** Per-check run tokens: a change of value restarts that check's controller. */
  readonly tokens: RunTokens;
  /** Run token of the permission probe. */
  readonly gateToken: number;
  readonly overall: Verdict;
  /** A celebration is due when the verdict next settles on a ready state. */
  readonly pendingCelebrate: boolean;
  /** The page is hidden: controllers release their devices. */
  readonly paused: boolean;
  /** The main view is not shown (the settings are open): no check controller runs. */
  readonly checksStopped: boolean;
  /** The microphone test is listening, or its recording plays back: the noise check keeps still. */
  readonly micTesting: boolean;
  /** Camera access as last probed; undefined while unknown. */
  readonly camPerm: PermissionState | undefined;
  readonly micPerm: PermissionState | undefined;
  readonly shortcut: ShortcutRegistration;
}

export interface AppActions {
  /** Loads the settings file and registers the stored shortcut. Called once at start. */
  init(): Promise<void>;
  /** Takes a device listing and reconciles the selections with it (memory only). */
  setDevices(
    cameras: readonly DeviceEntry[],
    mics: readonly DeviceEntry[],
    speakers: readonly DeviceEntry[],
  ): void;
  /** The user chose a device: stored, then that check re-runs. */
  selectDevice(kind: DeviceKind, id: string): void;
  /** A check publishes its latest record. */
  setResult(result: CheckResult): void;
  /** The permission probe answered; an absent state keeps the current one. */
  setPerms(cam?: PermissionState, mic?: PermissionState): void;
  /** Starts a new preflight: everything checking, every token and the gate token bumped. */
  runPreflight(): void;
  /** Re-runs one check. */
  recheck(id: CheckId): void;
  clearCelebrate(): void;
  setPaused(paused: boolean): void;
  /** The main view with the checks was left (true) or shown again (false). */
  setChecksStopped(stopped: boolean): void;
  setMicTesting(testing: boolean): void;
  /**
   * Hands the global shortcut (null: none) to the native core and keeps
   * what it answered. Rejects with the native core's text; a refused
   * registration leaves no shortcut at all.
   */
  registerShortcut(accelerator: string | null): Promise<void>;
  /** Lays a partial record over the settings (nested records replaced whole) and writes them. */
  patchSettings(partial: Partial<Settings>): void;
}

export type App = AppState &
  AppActions & {
    /** The native core, as handed to the store when it was created. */
    readonly native: NativePort;
  };

export interface AppStore extends StoreApi<App> {
  /**
   * Called after each update made outside any action, and once after each
   * outermost action that updated anything (however many updates it and the
   * actions it called made). Controllers restart from here, so one action
   * causes at most one restart.
   */
  subscribeSettled(listener: () => void): () => void;
}

function mapChecks<T>(value: (id: CheckId) => T): Record<CheckId, T> {
  return Object.fromEntries(CHECK_IDS.map((id) => [id, value(id)])) as Record<CheckId, T>;
}

export function initialState(): AppState {
  return {
    settings: defaultSettings(),
    settingsLoaded: false,
    cameras: [],
    mics: [],
    speakers: [],
    results: mapChecks((id) => bareResult(id, 'idle')),
    tokens: mapChecks(() => 0),
    gateToken: 0,
    overall: 'idle',
    pendingCelebrate: true,
    paused: false,
    checksStopped: false,
    micTesting: false,
    camPerm: undefined,
    micPerm: undefined,
    shortcut: { active: null, refusal: null },
  };
}

const DEVICE_KINDS: readonly DeviceKind[] = ['camera', 'mic', 'speaker'];

/** The id kept for a kind: the current one if still listed, else the first listed, else none. */
function chooseDevice(current: string | undefined, list: readonly DeviceEntry[]): string | undefined {
  if (current && list.some((device) => device.id === current)) return current;
  return list[0]?.id;
}

export function createAppStore(native: NativePort): AppStore {
  const settingsFile = new SettingsFile(native);
  const settledListeners = new Set<() => void>();
  let actionDepth = 0;
  let updatedInAction = false;

  const notifySettled = () => {
    for (const listener of [...settledListeners]) listener();
  };

  // Wraps an action so that the settled notification waits for the outermost one.
  const action =
    <A extends unknown[]>(body: (...args: A) => void) =>
    (...args: A): void => {
      actionDepth += 1;
      try {
        body(...args);
      } finally {
        actionDepth -= 1;
        if (actionDepth === 0 && updatedInAction) {
          updatedInAction = false;
          notifySettled();
        }
      }
    };

  const store = createStore<App>()((set, get) => {
    const persist = (settings: Settings) => {
      void settingsFile.persistSettings(settings);
    };

    const recheck = action((id: CheckId) => {
      const { results, tokens } = get();
      const nextResults: CheckResults = { ...results, [id]: bareResult(id, 'checking') };
      const overall = computeVerdict(nextResults);
      set({ results: nextResults, tokens: { ...tokens, [id]: tokens[id] + 1 }, overall });
    });

    return {
      ...initialState(),
      native,

      async init() {
        let loaded: Settings;
        try {
          loaded = await settingsFile.load();
          set({ settings: loaded, settingsLoaded: true });
        } catch (error) {
          console.warn('settings load failed', errorText(error));
          set({ settingsLoaded: true });
          loaded = defaultSettings();
        }
        try {
          await get().registerShortcut(acceleratorOf(loaded));
        } catch (error) {
          console.warn('global shortcut apply failed', errorText(error));
        }
      },

      async registerShortcut(accelerator: string | null) {
        const wanted = accelerator ? accelerator : null;
        try {
          await native.set_global_shortcut(wanted);
        } catch (error) {
          // The native core lets go of the old shortcut before it tries the new one.
          set({ shortcut: { active: null, refusal: errorText(error) } });
          throw errorText(error);
        }
        set({ shortcut: { active: wanted, refusal: null } });
      },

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
        const { settings } = get();
        const next: Settings = { ...settings, defaultDevices: { ...settings.defaultDevices, [kind]: id } };
        set({ settings: next });
        persist(next);
        recheck(kind);
      }),

      setResult: action((result: CheckResult) => {
        const results: CheckResults = { ...get().results, [result.id]: result };
        const overall = computeVerdict(results);
        set({ results, overall });
      }),

      setPerms: action((cam?: PermissionState, mic?: PermissionState) => {
        const { camPerm, micPerm } = get();
        set({ camPerm: cam ?? camPerm, micPerm: mic ?? micPerm });
      }),

      runPreflight: action(() => {
        const { tokens, gateToken } = get();
        set({
          results: mapChecks((id) => bareResult(id, 'checking')),
          overall: 'checking',
          pendingCelebrate: true,
          tokens: mapChecks((id) => tokens[id] + 1),
          gateToken: gateToken + 1,
          camPerm: undefined,
          micPerm: undefined,
        });
      }),

      recheck,

      clearCelebrate: action(() => set({ pendingCelebrate: false })),
      setPaused: action((paused: boolean) => set({ paused })),
      setChecksStopped: action((checksStopped: boolean) => set({ checksStopped })),
      setMicTesting: action((micTesting: boolean) => set({ micTesting })),

      patchSettings: action((partial: Partial<Settings>) => {
        const next = overlaySettings(get().settings, partial);
        set({ settings: next });
        persist(next);
      }),
    };
  });

  // Hiding the window or opening the settings interrupts the checks; the
  // status item must not go on saying "checking…" for them. Never awaited:
  // the port swallows a refusal.
  observe(
    store,
    ({ results, paused, checksStopped }) => ({
      results,
      tray: trayState(results, !paused && !checksStopped),
    }),
    ({ tray }) => void native.set_tray_state(tray),
    (a, b) => a.results === b.results && a.tray === b.tray,
  );

  store.subscribe(() => {
    if (actionDepth > 0) updatedInAction = true;
    else notifySettled();
  });

  return Object.assign(store, {
    subscribeSettled(listener: () => void) {
      settledListeners.add(listener);
      return () => {
        settledListeners.delete(listener);
      };
    },
  });
}

/**
 * Calls `listener` after each update in which the selected value changed
 * (compared with `equals`, by default Object.is), synchronously, once per update.
 */
export function observe<T>(
  store: StoreApi<App>,
  select: (state: App) => T,
  listener: (next: T, previous: T) => void,
  equals: (a: T, b: T) => boolean = Object.is,
): () => void {
  let current = select(store.getState());
  return store.subscribe((state) => {
    const next = select(state);
    if (equals(current, next)) return;
    const previous = current;
    current = next;
    listener(next, previous);
  });
}
