// The page's part before a call: it tells the native core what to watch
// (once the settings are loaded, again on every change), keeps the upcoming
// calls, and answers the window coming up by itself before a call: the call
// named, the checks that open no device run, the others wait for the user.

import { createListenerSet } from '../bridge/listenerSet';
import { errorText } from '../bridge/transport';
import { startQuietMoments } from '../checks/quietMoments';
import { callWatchOf } from '../model/calls';
import { observe, type AppStore } from '../model/store';
import type { ViewTrigger } from './AppRootViews';
import { afterNextFrame, RESUME_FALLBACK_MS } from './AppRootVisibility';

const ignore = (): void => {};

/** Reads the calls and calendars again; a failed reading keeps the old ones. */
export function refreshUpcoming(store: AppStore): void {
  store
    .getState()
    .native.upcoming_calls()
    .then(
      (upcoming) => store.getState().setUpcoming(upcoming),
      (error: unknown) => console.warn('upcoming calls unavailable', errorText(error)),
    );
}

/** Starts it all; returns the operation that undoes it. */
export function startBeforeCall(store: AppStore, switchView: (trigger: ViewTrigger) => void): () => void {
  const { native } = store.getState();
  const stopQuiet = startQuietMoments(store);

  const watchKey = (): string | null => {
    const { settingsLoaded, settings } = store.getState();
    return settingsLoaded ? JSON.stringify(callWatchOf(settings)) : null;
  };
  // The calendars change with the watch (an address added, one switched off).
  const sendWatch = (key: string | null): void => {
    if (key === null) return;
    void native.set_call_watch(callWatchOf(store.getState().settings)).then(() => refreshUpcoming(store));
  };
  const stopWatch = observe(store, watchKey, sendWatch);
  sendWatch(watchKey());

  const listeners = createListenerSet();
  listeners.keep(native.onCallsChanged((upcoming) => store.getState().setUpcoming(upcoming)));
  listeners.keep(native.onFocusEnded(() => store.getState().setFocusHeld(false)));
  // As with a preflight asked for, the checks start after the first frame
  // shown, which paints the page as it was.
  let cancelStart: () => void = ignore;
  listeners.keep(
    native.onCallSoon((call) => {
      cancelStart();
      store.getState().setSurfacedCall(call);
      cancelStart = afterNextFrame(() => {
        switchView({ kind: 'run-preflight' });
        store.getState().runPreflightWithoutDevices();
      }, RESUME_FALLBACK_MS);
    }),
  );
  // A preflight asked for meanwhile runs every check: it wins.
  listeners.keep(native.onRunPreflight(() => cancelStart()));

  return () => {
    listeners.stop();
    stopWatch();
    stopQuiet();
    cancelStart();
  };
}
