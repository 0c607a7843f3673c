// The readiness vocabulary: the five checks, the record each one publishes,
// the overall verdict folded from them and what the window and the status
// item make of that verdict. Plain data and pure functions only.

import type { TrayState } from '../bridge/nativeBridge';

/** The five checks in canonical order: card order, and tie-break order. */
export const CHECK_IDS = ['camera', 'mic', 'noise', 'speaker', 'network'] as const;

export type CheckId = (typeof CHECK_IDS)[number];

export const CHECK_TITLES: Readonly<Record<CheckId, string>> = {
  camera: 'Camera',
  mic: 'Microphone',
  noise: 'Background noise',
  speaker: 'Speaker',
  network: 'Network',
};

export type CheckState =
  'idle' | 'untested' | 'checking' | 'pass' | 'warn' | 'fail' | 'needs-permission' | 'skipped';

/** One published outcome. Never changed after publishing; replaced whole. */
export interface CheckResult {
  readonly id: CheckId;
  readonly title: string;
  readonly state: CheckState;
  /** One sentence for the user; absent only on the store's own idle/checking records. */
  readonly detail?: string;
  /** Noise level in dBFS (rounded), on the noise check's pass/warn records only. */
  readonly metric?: number;
}

/** Exactly one record per check, keyed by its id. */
export type CheckResults = Readonly<Record<CheckId, CheckResult>>;

export type Verdict = 'idle' | 'checking' | 'not-ready' | 'ready-with-notes' | 'almost' | 'ready';

/** What the status item is told: always the verdict's own text, unchanged. */
export type { TrayState };

export type VerdictPhase = 'ready' | 'notes' | 'notready' | 'checking';

/** How a check's records are made, every one of them: `const record = recordFor('noise')`. */
export function recordFor(id: CheckId): (state: CheckState, detail?: string, metric?: number) => CheckResult {
  return (state, detail, metric) => ({
    id,
    title: CHECK_TITLES[id],
    state,
    ...(detail === undefined ? {} : { detail }),
    ...(metric === undefined ? {} : { metric }),
  });
}

/** A record in the given state with no detail: the store's idle and checking records. */
export function bareResult(id: CheckId, state: 'idle' | 'checking'): CheckResult {
  return recordFor(id)(state);
}

export const HELD_DETAIL = 'Off until you choose “Check everything”.';

/**
 * The record of a check that opens a camera or microphone while it waits
 * for the user's word: untested, so the verdict never reads ready without it.
 */
export function heldRecord(id: CheckId): CheckResult {
  return recordFor(id)('untested', HELD_DETAIL);
}

/** Records in canonical order, whatever order the map was built in. */
export function resultsInOrder(results: CheckResults): CheckResult[] {
  return CHECK_IDS.map((id) => results[id]);
}

const UNCOUNTED: ReadonlySet<CheckState> = new Set(['skipped', 'idle', 'untested']);

/**
 * The overall verdict. A check that has not run yet ("idle") beside checks
 * that have published makes a readiness premature: the window hidden since
 * start has run the network and speaker checks but never opened the camera
 * or microphone, and "ready" from those alone would tell the user at a
 * glance that an unchecked camera is fine. Such a set reads "checking" until
 * every check has run; a measured failure still reads "not-ready".
 */
export function computeVerdict(results: CheckResults): Verdict {
  const all = resultsInOrder(results);
  const counted = all.filter((r) => !UNCOUNTED.has(r.state));
  const awaitingUser = all.some((r) => r.state === 'untested');
  const notRunYet = counted.length > 0 && all.some((r) => r.state === 'idle');
  const any = (...states: CheckState[]) => counted.some((r) => states.includes(r.state));

  if (counted.length === 0 && !awaitingUser) return 'idle';
  if (any('checking')) return 'checking';
  if (any('fail', 'needs-permission')) return 'not-ready';
  if (notRunYet) return 'checking';
  if (any('warn')) return 'ready-with-notes';
  if (awaitingUser) return 'almost';
  return 'ready';
}

/**
 * What the status item is told. While the checks can run it is the verdict.
 * When none can (the window is hidden or shows the settings), a record still
 * "checking" belongs to an interrupted run that nothing will finish until the
 * checks are shown again. The status item then claims only what was
 * measured: a measured failure stays "not-ready"; anything else gives the
 * neutral look ("idle"), never "checking…" and never a readiness that an
 * interrupted check did not confirm.
 */
export function trayState(results: CheckResults, checksRunning: boolean): TrayState {
  const verdict = computeVerdict(results);
  if (checksRunning || verdict !== 'checking') return verdict;
  const measured = Object.fromEntries(
    CHECK_IDS.map((id) => [id, results[id].state === 'checking' ? bareResult(id, 'idle') : results[id]]),
  ) as CheckResults;
  return computeVerdict(measured) === 'not-ready' ? 'not-ready' : 'idle';
}

export function verdictPhase(verdict: Verdict): VerdictPhase {
  switch (verdict) {
    case 'ready':
      return 'ready';
    case 'ready-with-notes':
      return 'notes';
    case 'not-ready':
      return 'notready';
    default:
      return 'checking';
  }
}

export interface HeadTexts {
  readonly status: string;
  readonly sub: string;
}

const PHASE_HEADS: Readonly<Record<VerdictPhase, HeadTexts>> = {
  checking: { status: 'Checking the room…', sub: 'One sec, sizing up your setup.' },
  notready: { status: 'Almost there', sub: "One thing to sort, then you're set." },
  notes: { status: "You're ready", sub: 'Good to go, with a couple of footnotes.' },
  ready: { status: "You're ready", sub: 'Camera, mic, network: all green.' },
};

// "almost" shares the checking phase (neutral emblem, no glow) but tells the
// user what is left to do.
const ALMOST_HEAD: HeadTexts = { status: 'Almost set', sub: 'Give your mic and speaker a quick test.' };

export function headTexts(verdict: Verdict): HeadTexts {
  return verdict === 'almost' ? ALMOST_HEAD : PHASE_HEADS[verdictPhase(verdict)];
}

/** What the root view does when the verdict takes a new value. */
export interface Settlement {
  /** The one card to open; null closes every card. */
  readonly pointAt: CheckId | null;
  readonly celebrate: boolean;
}

/** Returns null when nothing is to change (no celebration, open card stays). */
export function settleVerdict(
  verdict: Verdict,
  results: CheckResults,
  pendingCelebrate: boolean,
): Settlement | null {
  // A held check waits for "Check everything", not for anything in its card.
  const first = (...states: CheckState[]): CheckId | null =>
    resultsInOrder(results).find((r) => states.includes(r.state) && r.detail !== HELD_DETAIL)?.id ?? null;

  if (!pendingCelebrate) return null;
  switch (verdict) {
    case 'idle':
    case 'checking':
      return null;
    case 'not-ready':
      return { pointAt: first('fail', 'needs-permission'), celebrate: false };
    case 'almost':
      return { pointAt: first('untested'), celebrate: false };
    case 'ready-with-notes':
      return { pointAt: first('warn'), celebrate: true };
    case 'ready':
      return { pointAt: null, celebrate: true };
  }
}
