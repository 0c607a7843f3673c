// What the announcer says as a preflight settles: each card's outcome once,
// when it arrives, and the verdict once per new settled value. Records a
// page loaded afresh takes over from the page before it were said there: a
// show after a rest says nothing, as a show of a page kept alive does.

import { CHECK_IDS, headTexts, type CheckResult, type CheckResults, type Verdict } from '../model/checks';
import { observe, type AppStore } from '../model/store';
import type { Announcer } from './announcer';
import { pillFace } from './elements/StatePill';

/** States that are a check's answer rather than its wait. */
const OUTCOMES = new Set(['pass', 'warn', 'fail', 'needs-permission']);

/** The line for a record that has just become an outcome, or null. */
export function outcomeLine(next: CheckResult, previous: CheckResult): string | null {
  if (!OUTCOMES.has(next.state)) return null;
  if (next.state === previous.state && next.detail === previous.detail) return null;
  const status = pillFace(next.state).text;
  return next.detail ? `${next.title}: ${status}. ${next.detail}` : `${next.title}: ${status}.`;
}

/** The line for a verdict that has just settled, or null while checking. */
export function verdictLine(verdict: Verdict): string | null {
  if (verdict === 'idle' || verdict === 'checking') return null;
  const { status, sub } = headTexts(verdict);
  return `${status}. ${sub}`;
}

/** Announces outcomes and verdicts from now on; returns the operation that stops it. */
export function announceOutcomes(store: AppStore, announcer: Announcer): () => void {
  const restored = (results: CheckResults): boolean => results === store.getState().restoredResults;
  const stopResults = observe(
    store,
    (s) => s.results,
    (next: CheckResults, previous: CheckResults) => {
      if (restored(next)) return;
      for (const id of CHECK_IDS) {
        const line = outcomeLine(next[id], previous[id]);
        if (line !== null) announcer.say(line);
      }
    },
  );
  const stopVerdict = observe(
    store,
    (s) => s.overall,
    (verdict) => {
      if (restored(store.getState().results)) return;
      const line = verdictLine(verdict);
      if (line !== null) announcer.say(line);
    },
  );
  return () => {
    stopResults();
    stopVerdict();
  };
}
