// One run of the network check: the timed requests and the native link probe
// side by side, then one published outcome unless a newer run took over.

import type { NetInterface } from '../bridge/nativeBridge';
import { recordFor } from '../model/checks';
import type { Check, RunMark } from '../model/controller';
import type { AppState, AppStore } from '../model/store';
import { measureNetwork, networkOutcome } from './network';

export const networkRestartKeys = (s: AppState) => [s.tokens.network];

const record = recordFor('network');

const CHECKING = record('checking', 'Checking…');

/** Stands in for the link when the probe cannot say: only the name is lost. */
const UNNAMED_LINK: NetInterface = { kind: 'other', label: 'Network' };

/** The port rejects a malformed answer as well: both are treated like a refusal. */
function probeLink(store: AppStore): Promise<NetInterface> {
  return store
    .getState()
    .native.active_network()
    .catch(() => UNNAMED_LINK);
}

export async function runNetworkCheck(mark: RunMark, store: AppStore): Promise<void> {
  store.getState().setResult(CHECKING);
  // The requests are deliberately not tied to the run: a superseded run's
  // series ends by itself within the budget and its outcome is dropped.
  const [measurement, link] = await Promise.all([measureNetwork(), probeLink(store)]);
  if (mark.cancelled) return;
  const { state, detail } = networkOutcome(measurement, link);
  store.getState().setResult(record(state, detail));
}

export const networkCheck: Check = { restartKeys: networkRestartKeys, run: runNetworkCheck };
