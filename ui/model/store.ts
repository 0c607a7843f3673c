// The one import point of the page's store: its types, `createAppStore`,
// the page's single store (created when the page loads and never
// recreated) and the Preact hooks that read it.
// Components read the store from context so that tests can hand in their own.

import { createContext } from 'preact';
import { nativeBridge } from '../bridge/nativeBridge';
import { useContext, useEffect, useReducer, useRef } from 'preact/hooks';
import type { App, AppStore } from './appState';
import { createAppStore } from './createAppStore';

export type {
  App,
  AppActions,
  AppState,
  AppStore,
  RunTokens,
} from './appState';
export { createAppStore, observe } from './createAppStore';

export const appStore: AppStore = createAppStore(nativeBridge);

export const AppStoreContext = createContext<AppStore>(appStore);

/** The store of the surrounding provider (the page's store when there is none). */
export function useAppStoreApi(): AppStore {
  return useContext(AppStoreContext);
}

/**
 * Selects from the store and re-renders when the selected value changes
 * (compared with `equals`, by default Object.is).
 */
export function useAppStore<T>(select: (state: App) => T, equals: (a: T, b: T) => boolean = Object.is): T {
  const store = useAppStoreApi();
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const value = select(store.getState());
  const latest = useRef({ select, equals, value });
  latest.current = { select, equals, value };

  useEffect(() => {
    const check = () => {
      const { select: pick, equals: same, value: shown } = latest.current;
      if (!same(shown, pick(store.getState()))) rerender(0);
    };
    check(); // an update may have landed between render and subscription
    return store.subscribe(check);
  }, [store]);

  return value;
}
