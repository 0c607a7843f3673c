import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CheckState } from '../../model/checks';
import { createAppStore, type AppStore } from '../../model/store';
import { installFakeNative, type FakeNative } from '../../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../../test/host';
import { NetworkCard } from './NetworkCard';

let native: FakeNative;
let store: AppStore;
let host: HTMLElement;

beforeEach(() => {
  native = installFakeNative();
  store = createAppStore(native);
  host = attachHost();
  renderWithStore(store, <NetworkCard index={4} expanded onToggle={() => undefined} />, host);
});

afterEach(() => {
  detachHost(host);
  native.uninstall();
});

function show(state: CheckState) {
  act(() =>
    store.getState().setResult({ id: 'network', title: 'Network', state, detail: `A ${state} line.` }),
  );
}

describe('NetworkCard', () => {
  it.each([
    { state: 'checking', bars: null, warn: false, drawer: false },
    { state: 'pass', bars: 4, warn: false, drawer: false },
    { state: 'warn', bars: 3, warn: true, drawer: true },
    { state: 'fail', bars: 1, warn: false, drawer: true },
  ] as const)('$state: $bars lit bars, drawer $drawer', ({ state, bars, warn, drawer }) => {
    show(state);
    const row = host.querySelector('.netbars');
    expect(row ? row.querySelectorAll('.netbar.lit').length : null).toBe(bars);
    expect(row?.classList.contains('warn') ?? false).toBe(warn);
    expect(row?.getAttribute('aria-hidden') ?? 'true').toBe('true');
    expect(host.querySelector('.card')?.hasAttribute('data-expandable')).toBe(drawer);
  });

  it('re-checks the network from its drawer', () => {
    show('warn');
    const token = store.getState().tokens.network;
    act(() => host.querySelector<HTMLButtonElement>('.net-drawer button')!.click());
    expect(store.getState().tokens.network).toBe(token + 1);
    expect(store.getState().results.network.state).toBe('checking');
  });
});
