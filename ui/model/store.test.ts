import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { CHECK_IDS, type CheckResult } from './checks';
import { createAppStore, observe, type AppStore } from './store';
import type { DeviceEntry } from './devices';
import { defaultSettings } from './settings';

let native: FakeNative;
let store: AppStore;

beforeEach(() => {
  native = installFakeNative();
  store = createAppStore(native);
});
afterEach(() => native.uninstall());

const traySent = () => native.callsOf('set_tray_state').map((args) => args.state);
const storeWrites = () =>
  native.calls.filter((call) => call.cmd === 'store:set' || call.cmd === 'store:save');
const pass = (id: CheckResult['id']): CheckResult => ({ id, title: 'T', state: 'pass', detail: 'fine' });
const device = (id: string): DeviceEntry => ({ id, label: id.toUpperCase() });

describe('preflight and re-check', () => {
  it('starts a preflight: everything checking, every token and the gate bumped, access forgotten, tray told at once', async () => {
    const s = store.getState();
    s.setPerms('granted', 'denied');
    s.clearCelebrate();
    s.setResult(pass('camera'));
    s.runPreflight();

    const after = store.getState();
    expect(Object.values(after.results)).toEqual(
      CHECK_IDS.map((id) => ({ id, title: expect.any(String), state: 'checking' })),
    );
    expect(after.results.camera).not.toHaveProperty('detail');
    expect(after.overall).toBe('checking');
    expect(after.tokens).toEqual({ camera: 1, mic: 1, noise: 1, speaker: 1, network: 1 });
    expect(after.gateToken).toBe(1);
    expect([after.camPerm, after.micPerm]).toEqual([undefined, undefined]);
    expect(after.pendingCelebrate).toBe(true);

    after.runPreflight();
    expect(store.getState().tokens.network).toBe(2);
    expect(store.getState().gateToken).toBe(2);
    await settle();
    // One check passed and four never ran: not a readiness yet.
    expect(traySent()).toEqual(['checking', 'checking', 'checking']);
  });

  it('re-checks one check without touching the celebration flag, the gate or access', async () => {
    const s = store.getState();
    s.runPreflight();
    for (const id of CHECK_IDS) s.setResult(pass(id));
    s.setPerms('granted', 'granted');
    s.clearCelebrate();
    s.recheck('network');

    const after = store.getState();
    expect(after.overall).toBe('checking');
    expect(after.results.network).toEqual({ id: 'network', title: 'Network', state: 'checking' });
    expect(after.results.camera.state).toBe('pass');
    expect(after.tokens).toEqual({ camera: 1, mic: 1, noise: 1, speaker: 1, network: 2 });
    expect(after.gateToken).toBe(1);
    expect([after.camPerm, after.micPerm]).toEqual(['granted', 'granted']);
    expect(after.pendingCelebrate).toBe(false);
    await settle();
    expect(traySent()).toEqual([
      'checking',
      'checking',
      'checking',
      'checking',
      'checking',
      'ready',
      'checking',
    ]);
  });

  it('sends the verdict after every result, even an unchanged one, and nothing for the initial idle', async () => {
    await settle();
    expect(native.calls).toEqual([]);
    const s = store.getState();
    s.setResult({ id: 'speaker', title: 'Speaker', state: 'untested', detail: 'Play the tone' });
    s.setResult({ id: 'speaker', title: 'Speaker', state: 'untested', detail: 'Play the tone' });
    s.setResult({ id: 'mic', title: 'Microphone', state: 'needs-permission', detail: 'No access' });
    expect(store.getState().overall).toBe('not-ready');
    await settle();
    expect(traySent()).toEqual(['almost', 'almost', 'not-ready']);
  });

  it('ignores a failing status item without a log entry', async () => {
    native.reject('set_tray_state', 'tray not found');
    const warnings: unknown[] = [];
    const restore = console.warn;
    console.warn = (...args: unknown[]) => warnings.push(args);
    try {
      store.getState().runPreflight();
      await settle();
    } finally {
      console.warn = restore;
    }
    expect(traySent()).toEqual(['checking']);
    expect(warnings).toEqual([]);
    expect(store.getState().overall).toBe('checking');
  });

  it('replaces a record whole: a new result without metric clears the old metric', () => {
    const s = store.getState();
    s.setResult({ id: 'noise', title: 'Background noise', state: 'pass', detail: 'Quiet', metric: -52 });
    s.setResult({ id: 'noise', title: 'Background noise', state: 'skipped', detail: 'No mic' });
    expect(store.getState().results.noise).toEqual({
      id: 'noise',
      title: 'Background noise',
      state: 'skipped',
      detail: 'No mic',
    });
  });
});

describe('updates', () => {
  it('builds new records for the fields it changes and leaves the others and the old state intact', () => {
    const before = store.getState();
    before.setResult(pass('mic'));
    const after = store.getState();
    expect(after.results).not.toBe(before.results);
    expect(before.results.mic.state).toBe('idle');
    expect(after.settings).toBe(before.settings);
    expect(after.tokens).toBe(before.tokens);

    after.recheck('mic');
    expect(store.getState().tokens).not.toBe(after.tokens);
    expect(after.tokens.mic).toBe(0);
  });

  it('sets only the given access states', () => {
    const s = store.getState();
    s.setPerms('denied', 'granted');
    s.setPerms('granted');
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['granted', 'granted']);
    s.setPerms(undefined, 'unknown');
    expect([store.getState().camPerm, store.getState().micPerm]).toEqual(['granted', 'unknown']);
  });

  it('tells a field observer once per update, and only when its value changed', () => {
    const seen: [number, number][] = [];
    observe(
      store,
      (s) => s.tokens.mic,
      (next, previous) => seen.push([next, previous]),
    );
    const s = store.getState();
    s.recheck('camera');
    s.setPaused(true);
    s.selectDevice('mic', 'usb'); // settings, then the mic's re-check: one change of tokens.mic
    s.runPreflight();
    expect(seen).toEqual([
      [1, 0],
      [2, 1],
    ]);
  });
});

describe('devices', () => {
  it.each([
    ['keeps a stored device that is still listed', { camera: 'b' }, ['a', 'b'], 'b'],
    ['takes the first listed when the stored one is gone', { camera: 'gone' }, ['a', 'b'], 'a'],
    ['takes the first listed when nothing is stored', {}, ['a', 'b'], 'a'],
    ['takes the first listed when the stored id is empty', { camera: '' }, ['a'], 'a'],
    ['leaves the kind unset when nothing is listed', { camera: 'a' }, [], undefined],
  ])('%s', async (_, stored, listed, expected) => {
    store.setState({ settings: { ...defaultSettings(), defaultDevices: stored } });
    store.getState().setDevices(listed.map(device), [], []);
    const state = store.getState();
    expect(state.settings.defaultDevices).toEqual(expected === undefined ? {} : { camera: expected });
    expect(state.cameras.map((d) => d.id)).toEqual(listed);
    // Memory only: no write, no re-check, no message.
    expect(state.tokens.camera).toBe(0);
    await settle();
    expect(native.calls).toEqual([]);
  });

  it('stores a chosen microphone with the whole record and re-checks the microphone', async () => {
    const s = store.getState();
    s.setDevices([device('cam')], [device('m1'), device('m2')], []);
    s.patchSettings({ theme: 'dark' });
    await settle();
    native.calls.length = 0;

    s.selectDevice('mic', 'm2');
    const after = store.getState();
    expect(after.settings.defaultDevices).toEqual({ camera: 'cam', mic: 'm2' });
    expect(after.tokens).toEqual({ camera: 0, mic: 1, noise: 0, speaker: 0, network: 0 });
    expect(after.results.mic.state).toBe('checking');
    await settle();
    expect(native.files.get('settings.json')).toEqual({
      settings: { ...defaultSettings(), theme: 'dark', defaultDevices: { camera: 'cam', mic: 'm2' } },
    });
    expect(traySent()).toEqual(['checking']);
  });

  it('lets a listing before the load finishes be replaced by the loaded choices', async () => {
    native = installFakeNative({
      files: { 'settings.json': { settings: { defaultDevices: { camera: 'stored' } } } },
    });
    store = createAppStore(native);
    const loading = store.getState().init();
    store.getState().setDevices([device('first'), device('stored')], [device('m')], []);
    expect(store.getState().settings.defaultDevices).toEqual({ camera: 'first', mic: 'm' });
    await loading;
    expect(store.getState().settings.defaultDevices).toEqual({ camera: 'stored' });
    store.getState().setDevices([device('first'), device('stored')], [device('m')], []);
    expect(store.getState().settings.defaultDevices).toEqual({ camera: 'stored', mic: 'm' });
  });
});

describe('settings changes', () => {
  it('replaces a nested record whole and writes the record', async () => {
    const s = store.getState();
    s.setDevices([device('cam')], [device('m')], []);
    s.patchSettings({ defaultDevices: { speaker: 'out' } });
    expect(store.getState().settings.defaultDevices).toEqual({ speaker: 'out' });
    await settle();
    expect(native.files.get('settings.json')?.settings).toEqual({
      ...defaultSettings(),
      defaultDevices: { speaker: 'out' },
    });
  });

  it('writes the settings only for a device choice or a settings change', async () => {
    const s = store.getState();
    s.setDevices([device('c')], [device('m')], [device('s')]);
    s.runPreflight();
    s.setResult(pass('camera'));
    s.setPerms('granted', 'granted');
    s.recheck('noise');
    s.clearCelebrate();
    s.setPaused(true);
    s.setMicTesting(true);
    await settle();
    expect(storeWrites()).toEqual([]);

    s.patchSettings({ onboarded: true });
    s.selectDevice('speaker', 's');
    await settle();
    expect(
      storeWrites()
        .map((call) => call.cmd)
        .sort(),
    ).toEqual(['store:save', 'store:save', 'store:set', 'store:set']);
    expect(native.files.get('settings.json')?.settings).toMatchObject({
      onboarded: true,
      defaultDevices: { speaker: 's' },
    });
  });
});
