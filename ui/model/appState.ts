// The shape of the page's store: four slices (settings, devices, checks,
// before a call), each its state and its actions, and what every slice is
// built with.
// Shared state changes only through the named actions, each replacing the
// fields it changes with new values (a shallow merge that always builds new
// records, so observers see every change).

import type { StoreApi } from 'zustand/vanilla';
import type { Call, NativePort, UpcomingCalls } from '../bridge/nativeBridge';
import type { Batching } from './batching';
import type { CheckId, CheckResult, CheckResults, Verdict } from './checks';
import type { DeviceEntry, DeviceKind, PermissionState } from './devices';
import type { Settings } from './settings';

/** What the native core holds as the global shortcut, as far as its answers tell. */
export interface ShortcutRegistration {
  /** The accelerator registered now; null: none (never sent, switched off, or refused). */
  readonly active: string | null;
  /** The native core's own text for the last refusal; null once a registration succeeded. */
  readonly refusal: string | null;
}

export interface SettingsState {
  readonly settings: Settings;
  /** Set once the start-up load has finished, successfully or not. */
  readonly settingsLoaded: boolean;
  readonly shortcut: ShortcutRegistration;
}

export interface SettingsActions {
  /** Loads the settings file and registers the stored shortcut. Called once at start. */
  init(): Promise<void>;
  /**
   * Hands the global shortcut (null: none) to the native core and keeps
   * what it answered. Rejects with the native core's text; a refused
   * registration leaves no shortcut at all.
   */
  registerShortcut(accelerator: string | null): Promise<void>;
  /** Lays a partial record over the settings (nested records replaced whole) and writes them. */
  patchSettings(partial: Partial<Settings>): void;
}

export interface DevicesState {
  readonly cameras: readonly DeviceEntry[];
  readonly mics: readonly DeviceEntry[];
  readonly speakers: readonly DeviceEntry[];
  /** Camera access as last probed; undefined while unknown. */
  readonly camPerm: PermissionState | undefined;
  readonly micPerm: PermissionState | undefined;
}

export interface DevicesActions {
  /** Takes a device listing and reconciles the selections with it (memory only). */
  setDevices(
    cameras: readonly DeviceEntry[],
    mics: readonly DeviceEntry[],
    speakers: readonly DeviceEntry[],
  ): void;
  /** The user chose a device: stored, then that check re-runs. */
  selectDevice(kind: DeviceKind, id: string): void;
  /** The permission probe answered; an absent state keeps the current one. */
  setPerms(cam?: PermissionState, mic?: PermissionState): void;
}

export type RunTokens = Readonly<Record<CheckId, number>>;

export interface ChecksState {
  readonly results: CheckResults;
  /** Per-check run tokens: a change of value restarts that check's controller. */
  readonly tokens: RunTokens;
  /** Run token of the permission probe. */
  readonly gateToken: number;
  readonly overall: Verdict;
  /** A celebration is due when the verdict next settles on a ready state. */
  readonly pendingCelebrate: boolean;
  /**
   * The records a page loaded afresh took over from the page before it, while
   * they stand: what they say was said on that page.
   */
  readonly restoredResults: CheckResults | null;
  /** The page is hidden: controllers release their devices. */
  readonly paused: boolean;
  /** The main view is not shown (the settings are open): no check controller runs. */
  readonly checksStopped: boolean;
  /** The microphone test is listening, or its recording plays back: the noise check keeps still. */
  readonly micTesting: boolean;
  /**
   * The checks that open a camera or microphone wait for the user's word:
   * the window came up by itself before a call, and no device switches on
   * unasked.
   */
  readonly deviceChecksHeld: boolean;
}

export interface ChecksActions {
  /** A check publishes its latest record. */
  setResult(result: CheckResult): void;
  /** Starts a new preflight: everything checking, every token and the gate token bumped. */
  runPreflight(): void;
  /** Starts a preflight whose camera, microphone and noise checks wait for `checkEverything`. */
  runPreflightWithoutDevices(): void;
  /** The user asked for the held checks: they start now. */
  checkEverything(): void;
  /** Re-runs one check. */
  recheck(id: CheckId): void;
  /**
   * Shows the records a page before this one kept, verdict and all; a
   * settled verdict is not celebrated again.
   */
  restoreResults(results: CheckResults): void;
  clearCelebrate(): void;
  setPaused(paused: boolean): void;
  /** The main view with the checks was left (true) or shown again (false). */
  setChecksStopped(stopped: boolean): void;
  setMicTesting(testing: boolean): void;
}

export interface BeforeCallState {
  /** The calls and calendars as the native core last told them. */
  readonly upcoming: UpcomingCalls;
  /** The call the window last came up for by itself; null before any. */
  readonly surfacedCall: Call | null;
  /** Players were paused for this showing of the window: it offers to resume them. */
  readonly resumeOffered: boolean;
  /** Notifications are held back for the call. */
  readonly focusHeld: boolean;
}

export interface BeforeCallActions {
  setUpcoming(upcoming: UpcomingCalls): void;
  setSurfacedCall(call: Call): void;
  setResumeOffered(offered: boolean): void;
  setFocusHeld(held: boolean): void;
}

export type AppState = SettingsState & DevicesState & ChecksState & BeforeCallState;
export type AppActions = SettingsActions & DevicesActions & ChecksActions & BeforeCallActions;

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
  /**
   * Runs `body` as one action: whatever actions it calls, the controllers
   * hear of them once, after it.
   */
  batch(body: () => void): void;
}

/** What each slice is built with: the store's own set and get, the action wrapper and the native core. */
export interface SliceTools {
  set(partial: Partial<AppState>): void;
  get(): App;
  readonly action: Batching['action'];
  readonly native: NativePort;
}
