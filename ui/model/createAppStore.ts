// The page's one state store, built from its four slices. The store is
// also the page's only voice to the status item: one subscription sends the
// verdict after every new set of results (a result update, re-check or
// preflight start, even when the verdict stays the same) and whenever
// interrupting or resuming the checks changes it.

import { createStore, type StoreApi } from 'zustand/vanilla';
import type { NativePort } from '../bridge/nativeBridge';
import type { App, AppStore } from './appState';
import { createBatching } from './batching';
import { createBeforeCallSlice } from './beforeCallSlice';
import { trayState } from './checks';
import { createChecksSlice } from './checksSlice';
import { createDevicesSlice } from './devicesSlice';
import { createSettingsSlice } from './settingsSlice';

export function createAppStore(native: NativePort): AppStore {
  const batching = createBatching();
  const store = createStore<App>()((set, get) => {
    const tools = { set, get, action: batching.action, native };
    return {
      ...createSettingsSlice(tools),
      ...createDevicesSlice(tools),
      ...createChecksSlice(tools),
      ...createBeforeCallSlice(tools),
      native,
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

  store.subscribe(batching.updated);

  return Object.assign(store, {
    subscribeSettled: batching.subscribeSettled,
    batch: (body: () => void) => batching.action(body)(),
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
