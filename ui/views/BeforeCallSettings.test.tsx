import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../test/host';
import { startBeforeCall } from './AppRootBeforeCall';
import { BeforeCallSettings } from './BeforeCallSettings';

let native: FakeNative;
let store: AppStore;
let host: HTMLElement;
let stop: () => void;

const KNOWN = 'https://calendar.example/team.ics';

beforeEach(async () => {
  native = installFakeNative({
    files: { 'settings.json': { settings: { onboarded: true, calendarSubscriptions: [KNOWN] } } },
  });
  native.answer('quiet_support', {
    pauseMedia: 'Pauses players in the media controls.',
    focusMode: null,
    silenceApps: 'Mutes other apps’ sound.',
  });
  store = createAppStore(native);
  stop = startBeforeCall(store, () => {});
  await store.getState().init();
  host = attachHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  renderWithStore(store, <BeforeCallSettings />, host);
  await act(() => settle());
});
afterEach(() => {
  stop();
  detachHost(host);
  native.uninstall();
  vi.restoreAllMocks();
});

async function interact(work: () => void): Promise<void> {
  await act(async () => {
    work();
    await settle();
    await settle();
  });
}

const byLabel = <T extends HTMLElement>(label: string): T => {
  const el = host.querySelector<T>(`[aria-label="${label}"]`);
  if (!el) throw new Error(`nothing labelled ${label}`);
  return el;
};

function type(label: string, text: string): Promise<void> {
  return interact(() => {
    const field = byLabel<HTMLInputElement>(label);
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const addButton = () =>
  [...host.querySelectorAll('button')].find((b) => ['Add', 'Checking…'].includes(b.textContent ?? ''))!;
const lastWatch = () => native.callsOf('set_call_watch').at(-1);
const storedSubscriptions = () => store.getState().settings.calendarSubscriptions;

describe('calendar addresses', () => {
  it('adds an address once the native core found a calendar there, and tells the watch', async () => {
    const url = 'https://calendar.example/me.ics';
    await type('Calendar address', ` ${url} `);
    await interact(() => addButton().click());
    expect(native.callsOf('check_calendar_address')).toEqual([{ url }]);
    expect(storedSubscriptions()).toEqual([KNOWN, url]);
    expect(lastWatch()).toMatchObject({ subscriptions: [KNOWN, url] });
    expect(byLabel<HTMLInputElement>('Calendar address').value).toBe('');
  });

  it.each([
    [
      'the native core refuses it',
      'https://example.com/page',
      'That address didn’t answer with a calendar.',
      1,
    ],
    ['it is listed already', KNOWN, 'That address is on the list already.', 0],
  ])('shows the error in place and stores nothing when %s', async (_, url, text, checks) => {
    const watches = native.callsOf('set_call_watch').length;
    await type('Calendar address', url);
    await interact(() => addButton().click());
    expect(host.querySelector('#bcs-add-error')?.textContent).toBe(text);
    expect(native.callsOf('check_calendar_address')).toHaveLength(checks);
    expect(storedSubscriptions()).toEqual([KNOWN]);
    expect(native.callsOf('set_call_watch')).toHaveLength(watches);
    // Typing again clears the error.
    await type('Calendar address', 'https://');
    expect(host.querySelector('#bcs-add-error')).toBeNull();
  });

  it('removes an address', async () => {
    await interact(() => byLabel(`Remove ${KNOWN}`).click());
    expect(storedSubscriptions()).toEqual([]);
    expect(lastWatch()).toMatchObject({ subscriptions: [] });
  });
});

describe('what the native core watches', () => {
  it('is sent once the settings are loaded', () => {
    expect(native.callsOf('set_call_watch')[0]).toEqual({
      enabled: true,
      leadMinutes: 2,
      subscriptions: [KNOWN],
      calendarsOff: [],
    });
  });

  it.each<[string, () => Promise<void>, Record<string, unknown>]>([
    [
      'the show switch',
      () => interact(() => byLabel('Show Okaylight before calls').click()),
      { enabled: false },
    ],
    [
      'a calendar’s switch',
      () => interact(() => byLabel('Personal').click()),
      { calendarsOff: ['personal'] },
    ],
    ['the lead minutes', () => type('Minutes before', '10'), { leadMinutes: 10 }],
  ])('follows %s', async (_, change, expected) => {
    await change();
    expect(lastWatch()).toMatchObject(expected);
  });

  it.each(['31', '-1', '2.5', ''])('refuses %j minutes in place and sends nothing', async (text) => {
    const watches = native.callsOf('set_call_watch').length;
    await type('Minutes before', text);
    expect(host.textContent).toContain('Choose 0 to 30 minutes.');
    expect(native.callsOf('set_call_watch')).toHaveLength(watches);
    expect(store.getState().settings.autoSurfaceLeadMinutes).toBe(2);
  });
});

describe('quiet switches', () => {
  it('show the desktop’s line under each, and one unavailable here is disabled', () => {
    const row = (label: string) => byLabel(label).closest('.set-row')!;
    expect(row('Pause music and videos').textContent).toContain('Pauses players in the media controls.');
    expect(row('Turn on Do Not Disturb').textContent).toContain('Not available on this desktop.');
    expect(byLabel<HTMLButtonElement>('Turn on Do Not Disturb').disabled).toBe(true);
    expect(byLabel<HTMLButtonElement>('Mute other apps while listening').disabled).toBe(false);
  });

  it('store the record whole', async () => {
    await interact(() => byLabel('Pause music and videos').click());
    expect(store.getState().settings.distractions).toEqual({
      focusMode: false,
      pauseMedia: true,
      silenceApps: false,
    });
  });
});
