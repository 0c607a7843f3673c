import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Call } from '../bridge/nativeBridge';
import { callLine } from '../model/calls';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import { useFakeFrameClock } from '../test/frameClock';
import { attachHost, detachHost, renderWithStore } from '../test/host';
import { startBeforeCall } from './AppRootBeforeCall';
import type { ViewTrigger } from './AppRootViews';
import { BeforeCallStrip } from './BeforeCallStrip';

let native: FakeNative;
let store: AppStore;
let host: HTMLElement;
let stop: () => void;
let triggers: ViewTrigger[];

const START = Date.parse('2026-03-02T10:00:00Z');
const CALL: Call = {
  id: 'e1',
  title: 'Design review',
  start: START,
  end: START + 30 * 60_000,
  link: 'https://meet.example/abc',
  calendar: 'personal',
};

async function flush(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(async () => {
  useFakeFrameClock();
  vi.setSystemTime(START - 2 * 60_000);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  native = installFakeNative({ files: { 'settings.json': { settings: { onboarded: true } } } });
  store = createAppStore(native);
  triggers = [];
  stop = startBeforeCall(store, (trigger) => triggers.push(trigger));
  await store.getState().init();
  host = attachHost();
  renderWithStore(store, <BeforeCallStrip />, host);
  await flush();
});
afterEach(() => {
  stop();
  detachHost(host);
  native.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const buttonByText = (text: string) =>
  [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text);

describe('the window coming up before a call', () => {
  it('names the call, runs only what opens no device, and “Check everything” runs the rest', async () => {
    native.emit('call-soon', { call: CALL });
    await flush(50);
    expect(triggers).toEqual([{ kind: 'run-preflight' }]);
    expect(store.getState().deviceChecksHeld).toBe(true);
    expect(host.querySelector('.bc-call')?.textContent).toBe(callLine(CALL));

    await act(async () => buttonByText('Check everything')?.click());
    expect(store.getState().deviceChecksHeld).toBe(false);
    expect(store.getState().results.camera.state).toBe('checking');
    expect(buttonByText('Check everything')).toBeUndefined();
  });

  it('gives way to a preflight asked for before the checks started', async () => {
    native.emit('call-soon', { call: CALL });
    native.emit('run-preflight');
    await flush(50);
    expect(store.getState().deviceChecksHeld).toBe(false);
    expect(triggers).toEqual([]);
  });

  it.each([null, {}, { call: { ...CALL, start: 'ten' } }])('drops a malformed call %j', async (payload) => {
    native.emit('call-soon', payload);
    await flush(50);
    expect(triggers).toEqual([]);
    expect(host.querySelector('.bc-call')).toBeNull();
  });

  it('names the next call within the lead time when shown otherwise, until it has begun', async () => {
    native.emit('calls-changed', { calls: [CALL], calendars: [] });
    await flush();
    expect(host.querySelector('.bc-call')?.textContent).toBe(callLine(CALL));
    await flush(2 * 60_000);
    expect(host.querySelector('.bc-call')).toBeNull();
  });

  it('says so while notifications are held, until the native core ends it', async () => {
    await act(async () => store.getState().setFocusHeld(true));
    expect(host.querySelector('.bc-quiet')?.textContent).toBe('Do Not Disturb is on.');
    await act(async () => native.emit('focus-ended'));
    expect(store.getState().focusHeld).toBe(false);
    expect(host.querySelector('.bc-quiet')).toBeNull();
  });
});

describe('callLine', () => {
  it.each([
    ['en-GB', 'Design review', 'Design review at 10:00'],
    ['en-US', 'Design review', 'Design review at 10:00 AM'],
    ['en-GB', '  ', 'Your call at 10:00'],
  ])('in %s, %j reads %j', (locale, title, line) => {
    const local = new Date(2026, 2, 2, 10, 0).getTime();
    expect(callLine({ ...CALL, title, start: local }, locale)).toBe(line);
  });
});
