import { useEffect, useMemo } from 'preact/hooks';
import { createPreflightChecks, type PreflightChecks } from '../checks/preflightChecks';
import { startChecks } from '../model/controller';
import { useAppStoreApi } from '../model/store';

/**
 * The one place the checks start: for as long as the preflight view is
 * mounted. The status item must know when they stop, so the store hears of it.
 */
export function usePreflightChecks(): PreflightChecks {
  const store = useAppStoreApi();
  const checks = useMemo(() => createPreflightChecks(store), [store]);
  useEffect(() => {
    const stop = startChecks(store, checks.all);
    store.getState().setChecksStopped(false);
    return () => {
      store.getState().setChecksStopped(true);
      stop();
    };
  }, [store, checks]);
  return checks;
}
