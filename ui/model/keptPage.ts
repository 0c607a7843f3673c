// What the page keeps with the native core so that a page loaded afresh,
// after the core let the web process go while the window was long hidden,
// shows what the user saw last: the records, the view and the open card.
// Plain data and pure functions only.

import { bareResult, CHECK_IDS, type CheckId, type CheckResult, type CheckResults } from './checks';

export type KeptView = 'preflight' | 'settings';

export interface KeptPage {
  readonly results: CheckResults;
  readonly view: KeptView;
  readonly openCard: CheckId | null;
}

const STATES: ReadonlySet<string> = new Set([
  'idle',
  'untested',
  'checking',
  'pass',
  'warn',
  'fail',
  'needs-permission',
  'skipped',
]);

function isCheckId(value: unknown): value is CheckId {
  return typeof value === 'string' && (CHECK_IDS as readonly string[]).includes(value);
}

/** The record kept for `id`, or null when what was kept is not one. */
function keptRecord(id: CheckId, value: unknown): CheckResult | null {
  if (typeof value !== 'object' || value === null) return null;
  const { title, state, detail, metric } = value as Record<string, unknown>;
  if ((value as { id?: unknown }).id !== id || typeof title !== 'string') return null;
  if (typeof state !== 'string' || !STATES.has(state)) return null;
  if (detail !== undefined && typeof detail !== 'string') return null;
  if (metric !== undefined && typeof metric !== 'number') return null;
  // A run the end of the page cut short is not running on the new one: it
  // reads as not run yet, as a hidden page's interrupted run does.
  if (state === 'checking') return bareResult(id, 'idle');
  return value as CheckResult;
}

/** What a page loaded afresh restores, or null when nothing usable was kept. */
export function keptPageOf(value: Readonly<Record<string, unknown>> | null): KeptPage | null {
  if (!value) return null;
  const { results, view, openCard } = value;
  if (typeof results !== 'object' || results === null) return null;
  const records: Partial<Record<CheckId, CheckResult>> = {};
  for (const id of CHECK_IDS) {
    const record = keptRecord(id, (results as Record<string, unknown>)[id]);
    if (!record) return null;
    records[id] = record;
  }
  return {
    results: records as CheckResults,
    view: view === 'settings' ? 'settings' : 'preflight',
    openCard: isCheckId(openCard) ? openCard : null,
  };
}
