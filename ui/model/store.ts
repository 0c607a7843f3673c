// The page's single store, created when the page loads and never recreated,
// and the Preact hooks that read it and run controllers from components.
// Components read the store from context so that tests can hand in their own.

import { createContext } from 'preact';
import { nativeBridge } from '../bridge/nativeBridge';
import { useContext, useEffect, useReducer, useRef } from 'preact/hooks';
import { shallow } from 'zustand/vanilla/shallow';
import { startController, type ControllerRun, type RestartKeys } from './controller';
import { createAppStore, type App, type AppStore } from './createAppStore';

export {
  createAppStore,
  initialState,
  observe,
  type App,
  type AppActions,
  type AppState,
  type AppStore,
  type RunTokens,
} from './createAppStore';

export const appStore: AppStore = createAppStore(nativeBridge);

export const AppStoreContext = createContext<AppStore>(appStore);

/** The store of the surrounding provider (the page's store when there is none). */
export function useAppStoreApi(): AppStore {
  return useContext(AppStoreContext);
}

/**
 * Selects from the store and re-renders when the selected value changes.
 * For a selector that builds an array or object each time, pass `shallowEqual`.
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

export const shallowEqual: <T>(a: T, b: T) => boolean = shallow;

/**
 * Runs a controller for as long as the component is mounted: a first run on
 * mount, a fresh run whenever a restart key changes, cancellation on unmount.
 * `restartKeys` and `run` may be new functions on every render; the latest
 * ones are used.
 */
export function useController(restartKeys: RestartKeys, run: ControllerRun): void {
  const store = useAppStoreApi();
  const latest = useRef({ restartKeys, run });
  latest.current = { restartKeys, run };

  useEffect(() => {
    const controller = startController(
      store,
      (state) => latest.current.restartKeys(state),
      (mark, api) => latest.current.run(mark, api),
    );
    return () => controller.stop();
  }, [store]);
}
