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

export function createChecksSlice({ set, get, action }: SliceTools): ChecksState & ChecksActions {
  return {
    results: mapChecks((id) => bareResult(id, 'idle')),
    tokens: mapChecks(() => 0),
    gateToken: 0,
    overall: 'idle',
    pendingCelebrate: true,
    paused: false,
    checksStopped: false,
    micTesting: false,

    setResult: action((result: CheckResult) => {
      const results: CheckResults = { ...get().results, [result.id]: result };
      const overall = computeVerdict(results);
      set({ results, overall });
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

    recheck: action((id: CheckId) => {
      const { results, tokens } = get();
      const nextResults: CheckResults = { ...results, [id]: bareResult(id, 'checking') };
      const overall = computeVerdict(nextResults);
      set({ results: nextResults, tokens: { ...tokens, [id]: tokens[id] + 1 }, overall });
    }),

    clearCelebrate: action(() => set({ pendingCelebrate: false })),
    setPaused: action((paused: boolean) => set({ paused })),
    setChecksStopped: action((checksStopped: boolean) => set({ checksStopped })),
    setMicTesting: action((micTesting: boolean) => set({ micTesting })),
  };
}
