// The checks slice: each check's latest record, the verdict folded from
// them, the run tokens that restart the checks and whether they may run.

import type { ChecksActions, ChecksState, SliceTools } from './appState';
import {
  CHECK_IDS,
  bareResult,
  computeVerdict,
  type CheckId,
  type CheckResult,
  type CheckResults,
} from './checks';

function mapChecks<T>(value: (id: CheckId) => T): Record<CheckId, T> {
  return Object.fromEntries(CHECK_IDS.map((id) => [id, value(id)])) as Record<CheckId, T>;
}

/** The checks that open a camera or microphone. */
const DEVICE_CHECKS: readonly CheckId[] = ['camera', 'mic', 'noise'];

export function createChecksSlice({ set, get, action }: SliceTools): ChecksState & ChecksActions {
  const startPreflight = (deviceChecksHeld: boolean): void => {
    const { tokens, gateToken } = get();
    set({
      results: mapChecks((id) => bareResult(id, 'checking')),
      overall: 'checking',
      pendingCelebrate: true,
      tokens: mapChecks((id) => tokens[id] + 1),
      gateToken: gateToken + 1,
      camPerm: undefined,
      micPerm: undefined,
      deviceChecksHeld,
    });
  };

  return {
    results: mapChecks((id) => bareResult(id, 'idle')),
    tokens: mapChecks(() => 0),
    gateToken: 0,
    overall: 'idle',
    pendingCelebrate: true,
    restoredResults: null,
    paused: false,
    checksStopped: false,
    micTesting: false,
    deviceChecksHeld: false,

    setResult: action((result: CheckResult) => {
      const results: CheckResults = { ...get().results, [result.id]: result };
      const overall = computeVerdict(results);
      set({ results, overall });
    }),

    runPreflight: action(() => startPreflight(false)),
    runPreflightWithoutDevices: action(() => startPreflight(true)),

    checkEverything: action(() => {
      const { results, tokens, gateToken } = get();
      const nextResults: CheckResults = {
        ...results,
        ...Object.fromEntries(DEVICE_CHECKS.map((id) => [id, bareResult(id, 'checking')])),
      };
      set({
        deviceChecksHeld: false,
        results: nextResults,
        overall: computeVerdict(nextResults),
        tokens: { ...tokens, ...Object.fromEntries(DEVICE_CHECKS.map((id) => [id, tokens[id] + 1])) },
        gateToken: gateToken + 1,
      });
    }),

    recheck: action((id: CheckId) => {
      const { results, tokens } = get();
      const nextResults: CheckResults = { ...results, [id]: bareResult(id, 'checking') };
      const overall = computeVerdict(nextResults);
      set({ results: nextResults, tokens: { ...tokens, [id]: tokens[id] + 1 }, overall });
    }),

    restoreResults: action((results: CheckResults) => {
      const overall = computeVerdict(results);
      // A verdict the page before this one reached was celebrated there; a
      // preflight it left unfinished still may be, once it settles here.
      set({
        results,
        overall,
        pendingCelebrate: overall === 'checking' || overall === 'idle',
        restoredResults: results,
      });
    }),

    clearCelebrate: action(() => set({ pendingCelebrate: false })),
    setPaused: action((paused: boolean) => set({ paused })),
    setChecksStopped: action((checksStopped: boolean) => set({ checksStopped })),
    setMicTesting: action((micTesting: boolean) => set({ micTesting })),
  };
}
