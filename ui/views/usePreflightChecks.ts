import { useEffect, useRef } from 'preact/hooks';
import { startChecks } from '../model/controller';
import { createPreflightChecks, type PreflightChecks } from '../checks/preflightChecks';
import { useAppStoreApi } from '../model/store';

/**
 * The one place the checks start: for as long as the preflight view is
 * mounted. The status item must know when they stop, so the store hears of it.
 */
export function usePreflightChecks(): PreflightChecks {
  const store = useAppStoreApi();
  const checks = useRef<PreflightChecks>(undefined);
  checks.current ??= createPreflightChecks(store);
  const { all } = checks.current;
  useEffect(() => {
    const stop = startChecks(store, all);
    store.getState().setChecksStopped(false);
    return () => {
      store.getState().setChecksStopped(true);
      stop();
    };
  }, [store, all]);
  return checks.current;
}
