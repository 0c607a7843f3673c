import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeAudio, installFakeMedia, type FakeMedia } from '../../test/fakeMedia';
import { createAppStore, type AppStore } from '../../model/store';
import { installFakeNative, type FakeNative } from '../../test/fakeNative';
import { useFakeFrameClock } from '../../test/frameClock';
import { attachHost, detachHost, renderWithStore } from '../../test/host';
import { startChecks } from '../../model/controller';
import { createMicCheck, type MicCheck } from '../../checks/micController';
import { MicCard } from './MicCard';

const audio = installFakeAudio();

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let mic: MicCheck;
let stopChecks: () => void;
let host: HTMLElement;

function mount() {
  renderWithStore(store, <MicCard mic={mic} index={1} expanded onToggle={() => undefined} />, host);
}

beforeEach(() => {
  useFakeFrameClock();
  vi.stubGlobal('MediaRecorder', undefined);
  native = installFakeNative();
  media = installFakeMedia();
  store = createAppStore(native);
  store.getState().setPerms('granted', 'granted');
  mic = createMicCheck(store);
  stopChecks = startChecks(store, [mic]);
  host = attachHost();
  mount();
});

afterEach(() => {
  stopChecks();
  detachHost(host);
  vi.useRealTimers();
  media.uninstall();
  native.uninstall();
});

const button = () => host.querySelector<HTMLButtonElement>('.mic-test')!;
const bars = () => [...host.querySelectorAll<HTMLElement>('.mic-bar')].map((b) => b.style.height);
const settle = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

describe('MicCard', () => {
  it('counts down on a disabled button and moves the meter without touching the store', async () => {
    audio.amplitude = () => 0.5;
    act(() => button().click());
    expect(button().disabled).toBe(true);
    expect(button().textContent).toBe('Listening… 3s');
    await settle(0);
    expect(bars()).toEqual(Array(16).fill('6%'));

    let updates = 0;
    const unsubscribe = store.subscribe(() => updates++);
    await settle(1000);
    unsubscribe();
    expect(updates).toBe(0);
    expect(bars().every((h) => h !== '6%')).toBe(true);
    // The meter reads as the loudest bar.
    const meter = host.querySelector('[role="meter"]');
    const loudest = Math.round(Math.max(...bars().map((h) => Number.parseFloat(h))));
    expect(meter?.getAttribute('aria-valuenow')).toBe(String(loudest));
    expect(button().textContent).toBe('Listening… 2s');

    await settle(2000);
    expect(host.querySelector('.mic-meter')).toBeNull();
    expect(button().textContent).toBe('Say something');
    expect(store.getState().results.mic.state).toBe('pass');
  });

  it('stops a listening test without a verdict when the checks stop', async () => {
    act(() => button().click());
    await settle(500);
    expect(store.getState().micTesting).toBe(true);
    act(() => stopChecks());
    expect(store.getState().micTesting).toBe(false);
    await settle(5000);
    expect(store.getState().results.mic.detail).toBe('Listening… say a few words.');
  });
});
