import { describe, expect, it } from 'vitest';
import {
  CHECK_IDS,
  CHECK_TITLES,
  computeVerdict,
  headTexts,
  heldRecord,
  settleVerdict,
  trayState,
  verdictPhase,
  type CheckResults,
  type CheckState,
  type Settlement,
  type Verdict,
} from './checks';

/**
 * Records from five states, camera to network ("held": waiting for "Check
 * everything"), kept in reverse order: the verdict must not depend on it.
 */
function records(states: string): CheckResults {
  const list = states.split(' ') as (CheckState | 'held')[];
  expect(list).toHaveLength(5);
  const entries = CHECK_IDS.map((id, i) => {
    const state = list[i];
    return [
      id,
      state === 'held' ? heldRecord(id) : { id, title: CHECK_TITLES[id], state, detail: 'x' },
    ] as const;
  });
  return Object.fromEntries(entries.reverse()) as unknown as CheckResults;
}

describe('verdict and its settling', () => {
  // states camera mic noise speaker network → verdict, settling while a celebration is due
  const cases: [string, Verdict, Settlement | null][] = [
    ['idle idle idle idle idle', 'idle', null],
    ['idle skipped idle skipped skipped', 'idle', null],
    ['idle idle idle untested idle', 'almost', { pointAt: 'speaker', celebrate: false }],
    ['pass untested pass untested pass', 'almost', { pointAt: 'mic', celebrate: false }],
    ['pass pass pass pass pass', 'ready', { pointAt: null, celebrate: true }],
    ['pass pass skipped pass pass', 'ready', { pointAt: null, celebrate: true }],
    ['checking pass pass pass fail', 'checking', null],
    ['pass pass pass pass fail', 'not-ready', { pointAt: 'network', celebrate: false }],
    ['checking idle idle idle idle', 'checking', null],
    ['warn untested pass untested pass', 'ready-with-notes', { pointAt: 'camera', celebrate: true }],
    ['pass pass warn pass pass', 'ready-with-notes', { pointAt: 'noise', celebrate: true }],
    ['pass needs-permission pass pass pass', 'not-ready', { pointAt: 'mic', celebrate: false }],
    ['pass needs-permission pass pass fail', 'not-ready', { pointAt: 'mic', celebrate: false }],
    ['fail warn pass untested fail', 'not-ready', { pointAt: 'camera', celebrate: false }],
    ['warn pass pass pass fail', 'not-ready', { pointAt: 'network', celebrate: false }],
    ['skipped skipped skipped skipped pass', 'ready', { pointAt: null, celebrate: true }],
    // Hidden since start: the network and speaker checks ran, the camera,
    // microphone and noise checks never did. No readiness from the rest.
    ['idle idle idle untested warn', 'checking', null],
    ['idle idle idle untested pass', 'checking', null],
    ['pass idle idle idle idle', 'checking', null],
    ['idle idle idle untested fail', 'not-ready', { pointAt: 'network', celebrate: false }],
    // Up before a call: camera, microphone and noise wait for the user's
    // word. Never ready without them, and no held card is opened.
    ['held held held untested pass', 'almost', { pointAt: 'speaker', celebrate: false }],
    ['held held held pass pass', 'almost', { pointAt: null, celebrate: false }],
    ['held held held untested fail', 'not-ready', { pointAt: 'network', celebrate: false }],
  ];

  it.each(cases)('%s → %s', (states, verdict, settlement) => {
    const results = records(states);
    expect(computeVerdict(results)).toBe(verdict);
    expect(settleVerdict(verdict, results, true)).toEqual(settlement);
    // Once the preflight has celebrated, no verdict changes anything.
    expect(settleVerdict(verdict, results, false)).toBeNull();
  });
});

describe('display of a verdict', () => {
  const cases: [Verdict, string, string, string][] = [
    ['idle', 'checking', 'Checking the room…', 'One sec, sizing up your setup.'],
    ['checking', 'checking', 'Checking the room…', 'One sec, sizing up your setup.'],
    ['not-ready', 'notready', 'Almost there', "One thing to sort, then you're set."],
    ['ready-with-notes', 'notes', "You're ready", 'Good to go, with a couple of footnotes.'],
    ['almost', 'checking', 'Almost set', 'Give your mic and speaker a quick test.'],
    ['ready', 'ready', "You're ready", 'Camera, mic, network: all green.'],
  ];

  it.each(cases)('%s', (verdict, phase, status, sub) => {
    expect(verdictPhase(verdict)).toBe(phase);
    expect(headTexts(verdict)).toEqual({ status, sub });
  });
});

describe('status item state', () => {
  it.each([
    // states camera mic noise speaker network, checks running → tray
    ['checking checking checking checking checking', true, 'checking'],
    ['checking checking checking checking checking', false, 'idle'],
    ['checking pass pass pass pass', false, 'idle'], // an interrupted check is not a pass
    ['checking warn pass untested pass', false, 'idle'],
    ['checking needs-permission pass pass pass', false, 'not-ready'], // measured, so still true
    ['pass pass pass pass pass', false, 'ready'], // a finished preflight keeps its verdict
    ['warn pass skipped pass pass', false, 'ready-with-notes'],
    ['idle idle idle untested warn', false, 'idle'], // hidden since start: nothing checked the camera
    ['idle idle idle untested fail', false, 'not-ready'],
  ] as const)('%s (running %s) → %s', (states, running, expected) => {
    expect(trayState(records(states), running)).toBe(expected);
  });
});
