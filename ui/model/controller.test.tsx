import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { CHECK_TITLES, type CheckId } from './checks';
import { startChecks, startController, type Check, type RestartKeys, type RunMark } from './controller';
import { createAppStore, type AppStore } from './store';
import { cameraRestartKeys } from '../checks/cameraController';
import { micRestartKeys } from '../checks/micController';
import { networkRestartKeys } from '../checks/networkController';
import { noiseRestartKeys } from '../checks/noiseController';
import { permissionGateRestartKeys } from '../checks/permissionGate';
import { speakerRestartKeys } from '../checks/speakerController';

let native: FakeNative;
let store: AppStore;

beforeEach(() => {
  native = installFakeNative();
  store = createAppStore(native);
});
afterEach(() => native.uninstall());

// The restart keys of the page's checks.
const KEYS: Record<string, RestartKeys> = {
  gate: permissionGateRestartKeys,
  camera: cameraRestartKeys,
  mic: micRestartKeys,
  noise: noiseRestartKeys,
  speaker: speakerRestartKeys,
  network: networkRestartKeys,
};

/** Starts every controller with a run that only counts its starts. */
function countStarts(): Record<string, number> {
  const starts: Record<string, number> = {};
  for (const [name, keys] of Object.entries(KEYS)) {
    starts[name] = 0;
    startController(store, keys, () => {
      starts[name] = (starts[name] ?? 0) + 1;
    });
  }
  return starts;
}

const diff = (after: Record<string, number>, before: Record<string, number>) =>
  Object.fromEntries(Object.entries(after).map(([name, n]) => [name, n - (before[name] ?? 0)]));

describe('restarts', () => {
  it('follows the token flow of a preflight: every controller, then the access-bound ones once more', () => {
    const starts = countStarts();
    expect(Object.values(starts)).toEqual([1, 1, 1, 1, 1, 1]);

    let before = { ...starts };
    store.getState().runPreflight();
    expect(diff(starts, before)).toEqual({ gate: 1, camera: 1, mic: 1, noise: 1, speaker: 1, network: 1 });

    before = { ...starts };
    store.getState().setPerms('granted', 'granted');
    expect(diff(starts, before)).toEqual({ gate: 0, camera: 1, mic: 1, noise: 1, speaker: 0, network: 0 });
  });

  it.each<[string, () => void, Record<string, number>]>([
    [
      'a camera choice restarts the camera once',
      () => store.getState().selectDevice('camera', 'c2'),
      { camera: 1 },
    ],
    [
      'a microphone choice restarts the microphone and the noise check once',
      () => store.getState().selectDevice('mic', 'm2'),
      { mic: 1, noise: 1 },
    ],
    ['a re-check restarts that check only', () => store.getState().recheck('network'), { network: 1 }],
    [
      'a pause restarts the device-bound controllers',
      () => store.getState().setPaused(true),
      { gate: 1, camera: 1, mic: 1, noise: 1 },
    ],
    [
      'a device listing that changes the selection restarts camera and noise',
      () => store.getState().setDevices([{ id: 'c', label: 'C' }], [{ id: 'm', label: 'M' }], []),
      { camera: 1, noise: 1 },
    ],
    [
      'a result restarts nothing',
      () => store.getState().setResult({ id: 'camera', title: 'Camera', state: 'pass', detail: 'ok' }),
      {},
    ],
  ])('%s', (_, act, expected) => {
    const starts = countStarts();
    const before = { ...starts };
    act();
    const none = { gate: 0, camera: 0, mic: 0, noise: 0, speaker: 0, network: 0 };
    expect(diff(starts, before)).toEqual({ ...none, ...expected });
  });
});

describe('cancellation', () => {
  /** A network-like run: publishes "checking", waits for its answer, publishes unless cancelled. */
  function slowCheck(id: CheckId, answers: ((state: 'pass') => void)[], marks: RunMark[]) {
    return async (mark: RunMark) => {
      marks.push(mark);
      const title = CHECK_TITLES[id];
      store.getState().setResult({ id, title, state: 'checking', detail: 'Checking…' });
      const state = await new Promise<'pass'>((resolve) => answers.push(resolve));
      if (mark.cancelled) return;
      store.getState().setResult({ id, title, state, detail: `run ${marks.indexOf(mark)}` });
    };
  }

  it('lets only the latest run publish when preflights follow each other', async () => {
    const answers: ((state: 'pass') => void)[] = [];
    const marks: RunMark[] = [];
    const released: number[] = [];
    startController(store, KEYS.network!, async (mark, api) => {
      mark.onCancel(() => released.push(marks.length));
      await slowCheck('network', answers, marks)(mark);
      expect(api).toBe(store);
    });
    store.getState().runPreflight();
    store.getState().runPreflight();
    expect(marks.map((m) => [m.cancelled, m.signal.aborted])).toEqual([
      [true, true],
      [true, true],
      [false, false],
    ]);
    expect(released).toEqual([1, 2]);

    // The latest answers first, then the stale ones: they must not overwrite it.
    answers[2]!('pass');
    await settle();
    answers[0]!('pass');
    answers[1]!('pass');
    await settle();
    expect(store.getState().results.network).toMatchObject({ state: 'pass', detail: 'run 2' });
  });

  it('cancels the run and restarts nothing once stopped (the main view was left)', () => {
    const marks: RunMark[] = [];
    const controller = startController(store, KEYS.speaker!, (mark) => {
      marks.push(mark);
    });
    controller.stop();
    store.getState().recheck('speaker');
    expect(marks).toHaveLength(1);
    expect(marks[0]!.cancelled).toBe(true);
    let late = false;
    marks[0]!.onCancel(() => (late = true));
    expect(late).toBe(true);
  });
});

describe('startChecks', () => {
  it('starts the checks in order, restarts each on its own keys, and stops and releases them all', () => {
    const events: string[] = [];
    const marks: RunMark[] = [];
    const check = (name: string, release: boolean): Check => ({
      restartKeys: (s) => [s.tokens[name === 'first' ? 'camera' : 'network']],
      run: (mark) => {
        marks.push(mark);
        events.push(`run ${name}`);
      },
      release: release ? () => events.push(`release ${name}`) : undefined,
    });
    const stop = startChecks(store, [check('first', true), check('second', false)]);
    store.getState().recheck('network');
    expect(events).toEqual(['run first', 'run second', 'run second']);

    stop();
    store.getState().runPreflight();
    expect(events.slice(3)).toEqual(['release first']);
    expect(marks.map((mark) => mark.cancelled)).toEqual([true, true, true]);
  });
});
