import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CheckResult } from '../model/checks';
import { startController } from '../model/controller';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { networkRestartKeys, runNetworkCheck } from './networkController';

let native: FakeNative;
let store: AppStore;
let published: CheckResult[];

beforeEach(() => {
  native = installFakeNative();
  store = createAppStore(native);
  published = [];
  store.subscribe((state, previous) => {
    if (state.results.network !== previous.results.network) published.push(state.results.network);
  });
  vi.stubGlobal('fetch', () => Promise.resolve(new Response(null, { status: 204 })));
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
  // A still clock: every request takes 0 ms, whatever the machine is doing.
  vi.useFakeTimers({ toFake: ['performance'] });
});

afterEach(() => {
  native.uninstall();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const summary = () => published.map((r) => `${r.state}: ${r.detail ?? ''}`);

describe('network check run', () => {
  it('shows checking, then judges the requests under the probe’s name', async () => {
    native.answer('active_network', { kind: 'wifi', label: 'Wi-Fi' });
    startController(store, networkRestartKeys, runNetworkCheck);
    await settle();
    expect(summary()).toEqual(['checking: Checking…', 'pass: Wi-Fi · 0 ms · solid']);
  });

  it.each([
    ['rejects', () => native.reject('active_network', 'no answer')],
    ['answers nonsense', () => native.answer('active_network', null)],
  ])('goes on as "Network" when the probe %s', async (_, script) => {
    script();
    startController(store, networkRestartKeys, runNetworkCheck);
    await settle();
    expect(published.at(-1)).toEqual({
      id: 'network',
      title: 'Network',
      state: 'pass',
      detail: 'Network · 0 ms · solid',
    });
  });

  it('publishes nothing from a run that a re-check superseded', async () => {
    let answerOld: (link: unknown) => void = () => undefined;
    native.answerOnce('active_network', () => new Promise((resolve) => (answerOld = resolve)));
    native.answerOnce('active_network', { kind: 'ethernet', label: 'New' });
    startController(store, networkRestartKeys, runNetworkCheck);
    await settle();
    store.getState().recheck('network');
    await settle();
    answerOld({ kind: 'ethernet', label: 'Old' });
    await settle();
    expect(summary()).toEqual([
      'checking: Checking…',
      'checking: ',
      'checking: Checking…',
      'pass: New · 0 ms · solid',
    ]);
  });
});
