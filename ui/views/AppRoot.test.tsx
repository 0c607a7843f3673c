import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeMedia, type FakeMedia } from '../test/fakeMedia';
import { CHECK_IDS, CHECK_TITLES, type CheckId, type CheckState } from '../model/checks';
import { AppStoreContext, createAppStore, type AppStore } from '../model/store';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../test/host';
import { AppRoot } from './AppRoot';

// No check runs, and these stand-ins for the cards show the store's record
// only, so each test sets the verdict itself.
const stubCard = vi.hoisted(() => async (id: CheckId) => {
  const { useAppStore } = await import('../model/store');
  const { CheckCard } = await import('./elements/CheckCard');
  return function StubCard({
    index,
    expanded,
    onToggle,
  }: {
    index: number;
    expanded?: boolean;
    onToggle?: () => void;
  }) {
    const r = useAppStore((s) => s.results[id]);
    return (
      <CheckCard
        icon={id}
        title={r.title}
        value={r.detail ?? ''}
        state={r.state}
        index={index}
        canExpand={!!onToggle}
        expanded={!!expanded}
        onToggle={onToggle}
      >
        <p>drawer of {id}</p>
      </CheckCard>
    );
  };
});
vi.mock('./cards/CameraCard', async () => ({ CameraCard: await stubCard('camera') }));
vi.mock('./cards/MicCard', async () => ({ MicCard: await stubCard('mic') }));
vi.mock('./cards/NoiseCard', async () => ({ NoiseCard: await stubCard('noise') }));
vi.mock('./cards/SpeakerCard', async () => ({ SpeakerCard: await stubCard('speaker') }));
vi.mock('./cards/NetworkCard', async () => ({ NetworkCard: await stubCard('network') }));
vi.mock('../checks/preflightChecks', () => ({ createPreflightChecks: () => ({ all: [] }) }));

let native: FakeNative;
let media: FakeMedia;
let store: AppStore;
let host: HTMLElement;

async function flush(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

async function start(settings?: Record<string, unknown>): Promise<void> {
  native = installFakeNative(settings ? { files: { 'settings.json': { settings } } } : {});
  store = createAppStore(native);
  renderWithStore(store, <AppRoot />, host);
  // Effects run after the next frame.
  await flush(50);
}

const $ = <E extends Element = HTMLElement>(sel: string) => host.querySelector<E & HTMLElement>(sel);
const button = (label: string) => $<HTMLButtonElement>(`button[aria-label="${label}"]`);
const buttonByText = (text: string) =>
  [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text);
const shownView = () =>
  $('.onb') ? 'onboarding' : $('.set') ? 'settings' : $('.pf') ? 'preflight' : 'loading';
const overlay = () => $('.takeover');
const openCards = () =>
  [...host.querySelectorAll('.card[data-expanded]')].map((c) => c.getAttribute('data-card'));

async function dispatch(target: EventTarget, event: Event): Promise<void> {
  await act(async () => {
    target.dispatchEvent(event);
  });
}

async function click(el: HTMLElement | null | undefined): Promise<void> {
  if (!el) throw new Error('nothing to click');
  await act(async () => {
    el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    el.click();
  });
  await flush();
}

/** Publishes records as the checks of one preflight would. */
async function publish(
  states: Partial<Record<CheckId, CheckState>>,
  detail = 'Something to say.',
): Promise<void> {
  await act(async () => {
    if (Object.keys(states).length === CHECK_IDS.length) store.getState().runPreflight();
    for (const id of CHECK_IDS) {
      const state = states[id];
      if (state) store.getState().setResult({ id, title: CHECK_TITLES[id], state, detail });
    }
  });
  await flush();
}

/** Gets the first-gesture noise re-check out of the way. */
async function interactOnce(): Promise<void> {
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Shift' }));
    window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Shift' }));
  });
  await flush();
}

const ALL_PASS: Record<CheckId, CheckState> = {
  camera: 'pass',
  mic: 'pass',
  noise: 'pass',
  speaker: 'pass',
  network: 'pass',
};

beforeEach(() => {
  vi.useFakeTimers();
  media = installFakeMedia();
  host = attachHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  detachHost(host);
  native.uninstall();
  media.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete document.documentElement.dataset.theme;
});

describe('AppRoot views', () => {
  it('a first start shows and focuses the window with the onboarding, without a gear', async () => {
    await start();
    await flush(100);
    expect(shownView()).toBe('onboarding');
    expect(native.calls.map((c) => c.cmd).filter((c) => /^window:(show|hide|set_focus)$/.test(c))).toEqual([
      'window:show',
      'window:set_focus',
    ]);
    expect(button('Settings')).toBeNull();
    expect(document.title).toBe('Okaylight');
    await click(button('Close'));
    expect(native.callsOf('window:hide')).toHaveLength(1);
  });

  it('an onboarded start goes to the preflight view and leaves the window alone', async () => {
    await start({ onboarded: true });
    expect(shownView()).toBe('preflight');
    expect(native.callsOf('window:show')).toHaveLength(0);
    expect($('.app')?.dataset.app).toBe('checking');
  });

  it('"open-settings" during the onboarding shows the settings, whose back leads to the preflight', async () => {
    await start();
    await act(async () => native.emit('open-settings'));
    await flush();
    expect(shownView()).toBe('settings');
    await click(button('Back'));
    expect(shownView()).toBe('preflight');
  });

  it('the gear toggles between preflight and settings', async () => {
    await start({ onboarded: true });
    await click(button('Settings'));
    expect(shownView()).toBe('settings');
    await click(button('Settings'));
    expect(shownView()).toBe('preflight');
  });

  describe('the status item after an interrupted preflight', () => {
    const tray = () => native.callsOf('set_tray_state').at(-1)?.state;
    const setHidden = async (hidden: boolean) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      await dispatch(document, new Event('visibilitychange'));
      await flush(16); // the checks resume after the first frame shown
    };
    afterEach(() => {
      Reflect.deleteProperty(document, 'hidden'); // back to happy-dom's own
    });

    it.each([
      ['hiding the window', () => setHidden(true), () => setHidden(false)],
      ['opening the settings', () => click(button('Settings')), () => click(button('Back'))],
    ])(
      '%s: neutral, not "checking…" nor ready; a measured failure still shows; showing the checks resumes',
      async (_how, leave, back) => {
        await start({ onboarded: true });
        await interactOnce();
        await act(async () => native.emit('run-preflight'));
        await flush(16);
        expect(tray()).toBe('checking');
        await publish({ camera: 'pass', noise: 'pass', speaker: 'pass', network: 'pass' });
        expect(tray()).toBe('checking'); // the microphone's run is still on

        await leave();
        expect(tray()).toBe('idle');
        // A check that still finishes meanwhile (the network's requests run on) changes nothing…
        await publish({ network: 'pass' });
        expect(tray()).toBe('idle');
        // …unless it measured a failure.
        await publish({ network: 'fail' });
        expect(tray()).toBe('not-ready');

        await back();
        expect(tray()).toBe('checking');
      },
    );
  });

  it('"run-preflight" leads straight to the preflight view and starts a preflight after the next frame', async () => {
    await start();
    const trayCalls = native.callsOf('set_tray_state').length;
    await act(async () => {
      native.emit('run-preflight');
      native.emit('run-preflight'); // a second ask within the frame starts no second run
    });
    await flush();
    // The frame that comes with the show paints the page as it was: the new
    // view and records would hold it.
    expect(shownView()).toBe('onboarding');
    expect(native.callsOf('set_tray_state')).toHaveLength(trayCalls);
    await flush(16);
    expect(shownView()).toBe('preflight');
    expect(native.callsOf('set_tray_state').at(-1)).toEqual({ state: 'checking' });
    expect(store.getState().tokens.camera).toBe(1);
    // The onboarding was not completed: it comes back at the next start.
    expect(store.getState().settings.onboarded).toBe(false);
  });

  it('dragging the strip moves the window, its buttons do not', async () => {
    await start({ onboarded: true });
    await dispatch($('.title-strip')!, new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
    await dispatch(button('Settings')!, new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
    await dispatch($('.title-strip')!, new PointerEvent('pointerdown', { bubbles: true, button: 2 }));
    await flush();
    expect(native.callsOf('window:start_dragging')).toHaveLength(1);
  });
});

describe('AppRoot preflight', () => {
  it('keeps one card open at a time; the noise card never opens', async () => {
    await start({ onboarded: true });
    const row = (id: string) => $(`.card[data-card="${id}"] .card-row`);
    await click(row('camera'));
    expect(openCards()).toEqual(['camera']);
    await click(row('speaker'));
    expect(openCards()).toEqual(['speaker']);
    await click(row('speaker'));
    expect(openCards()).toEqual([]);
    await click(row('noise'));
    expect(openCards()).toEqual([]);
  });

  it('while checking, "Re-check" is disabled and the emblem does not replay', async () => {
    await start({ onboarded: true });
    await act(async () => store.getState().runPreflight());
    await flush();
    expect(buttonByText('Re-check')?.disabled).toBe(true);
    expect(button('Replay')).toBeNull();
    expect($('.pf-status')?.textContent).toBe('Checking the room…');
  });

  it('celebrates once per preflight, then replays for 1.5 s from the emblem', async () => {
    await start({ onboarded: true });
    await interactOnce();
    await publish(ALL_PASS);
    expect(overlay()?.textContent).toContain('READY');
    expect(overlay()?.textContent).toContain("Lights are green. Go get 'em.");
    expect(store.getState().pendingCelebrate).toBe(false);
    await flush(1700);
    expect(overlay()?.dataset.phase).toBe('out');
    await flush(450);
    expect(overlay()).toBeNull();

    // A single re-check coming back green does not celebrate again.
    await act(async () => store.getState().recheck('network'));
    await publish({ network: 'pass' });
    expect(overlay()).toBeNull();

    await click(button('Replay'));
    expect(overlay()?.dataset.phase).toBe('in');
    await flush(1500);
    expect(overlay()?.dataset.phase).toBe('out');
    await flush(450);
    expect(overlay()).toBeNull();
  });

  it('two replays 0.5 s apart end the overlay 1.95 s after the second', async () => {
    await start({ onboarded: true });
    await interactOnce();
    await publish(ALL_PASS);
    await flush(3000);
    await click(button('Replay'));
    await flush(500);
    await click(button('Replay'));
    await flush(1949);
    expect(overlay()).not.toBeNull();
    await flush(1);
    expect(overlay()).toBeNull();
  });

  it('hides the overlay at once when the verdict leaves green', async () => {
    await start({ onboarded: true });
    await publish(ALL_PASS);
    expect(overlay()).not.toBeNull();
    await act(async () => store.getState().recheck('camera'));
    await flush();
    expect(overlay()).toBeNull();
    await publish({ camera: 'pass' });
    expect(overlay()).toBeNull();
  });

  it('with notes: opens the warning card, notes it, says the footnote line', async () => {
    await start({ onboarded: true });
    await publish({ ...ALL_PASS, camera: 'warn' }, 'A bit dark in here.');
    expect(overlay()?.textContent).toContain('Good to go, with a couple of footnotes.');
    expect(openCards()).toEqual(['camera']);
    expect($('.notes')?.textContent).toBe('A bit dark in here.');
    expect($('.app')?.dataset.app).toBe('notes');
  });

  it('not ready: no overlay, the first failing card opens and the fix panel names it', async () => {
    await start({ onboarded: true });
    await interactOnce();
    await publish({ ...ALL_PASS, mic: 'needs-permission', network: 'fail' }, 'Microphone access is off.');
    expect(overlay()).toBeNull();
    expect(openCards()).toEqual(['mic']);
    expect($('.fix-head')?.textContent).toBe('Microphone needs the green light');
    expect($('.fix-detail')?.textContent).toBe('Microphone access is off.');
    expect($('.promo')).toBeNull();
    const before = store.getState().tokens;
    await click($('.fix-card button'));
    expect(store.getState().tokens.mic).toBe(before.mic + 1);
    expect(store.getState().tokens.camera).toBe(before.camera);
  });

  it('a card the user opened while checking stays open when the verdict settles elsewhere', async () => {
    await start({ onboarded: true });
    await interactOnce();
    await act(async () => store.getState().runPreflight());
    await flush();
    await click($('.card[data-card="mic"] .card-row'));
    await publish(
      { camera: 'fail', mic: 'untested', noise: 'pass', speaker: 'pass', network: 'pass' },
      'Dark.',
    );
    expect(openCards()).toEqual(['mic']);
    // The next preflight points at the problem again.
    await publish({ ...ALL_PASS, camera: 'fail' }, 'Dark.');
    expect(openCards()).toEqual(['camera']);
  });

  it('the promotion card shows under green until dismissed, and the dismissal is stored', async () => {
    await start({ onboarded: true });
    await interactOnce();
    await publish(ALL_PASS);
    await flush(3000);
    expect($('.promo')).not.toBeNull();
    await click(buttonByText('Try Hushpad'));
    expect(native.callsOf('open_external_url')).toEqual([{ url: 'https://hushpad.app/?ref=okaylight' }]);
    await click(button('Dismiss'));
    expect($('.promo')).toBeNull();
    const file = native.files.get('settings.json') as { settings: { hushPadNudgeDismissed: boolean } };
    expect(file.settings.hushPadNudgeDismissed).toBe(true);
  });
});

describe('AppRoot loaded afresh after its web process was let go', () => {
  /** A new page of an onboarded user on a core that kept `kept` for it. */
  async function startAfresh(kept: unknown): Promise<void> {
    native = installFakeNative({ files: { 'settings.json': { settings: { onboarded: true } } } });
    native.answer('page:kept_state', kept);
    store = createAppStore(native);
    renderWithStore(store, <AppRoot />, host);
    await flush(50);
  }

  it('the new page shows the records, card and view the old one kept, without celebrating again', async () => {
    await start({ onboarded: true });
    await publish({ ...ALL_PASS, network: 'warn' }, 'A slow link.');
    await flush(3000);
    await click($('.card[data-card="speaker"] .card-row'));
    const kept = native.callsOf('page:keep_state').at(-1)?.state;
    expect(kept).toMatchObject({ view: 'preflight', openCard: 'speaker' });
    detachHost(host);
    native.uninstall();
    host = attachHost();

    await startAfresh(kept);
    expect(shownView()).toBe('preflight');
    expect(store.getState().overall).toBe('ready-with-notes');
    expect(store.getState().results.network.detail).toBe('A slow link.');
    expect(openCards()).toEqual(['speaker']);
    expect(overlay()).toBeNull();
  });

  it('asks for what the page before it kept, and for the settings, before its first frame', async () => {
    native = installFakeNative({ files: { 'settings.json': { settings: { onboarded: true } } } });
    store = createAppStore(native);
    render(
      <AppStoreContext.Provider value={store}>
        <AppRoot />
      </AppStoreContext.Provider>,
      host,
    );
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(native.calls.map((c) => c.cmd).slice(0, 2)).toEqual(['page:kept_state', 'store:load']);
    await flush(50);
  });

  it('a run cut short by the end of the page reads as not run; the settings view comes back', async () => {
    const records = CHECK_IDS.map((id) => [
      id,
      { id, title: CHECK_TITLES[id], state: id === 'mic' ? 'checking' : 'pass' },
    ]);
    await startAfresh({ results: Object.fromEntries(records), view: 'settings', openCard: null });
    expect(shownView()).toBe('settings');
    expect(store.getState().results.mic.state).toBe('idle');
    // Unfinished there, the preflight may still be celebrated here.
    expect(store.getState().pendingCelebrate).toBe(true);
    // Behind the last frame, a preflight asked for waits for no frame;
    // the next one, once this page has been shown, waits as any page's.
    await act(async () => native.emit('run-preflight'));
    expect(shownView()).toBe('preflight');
    expect(store.getState().overall).toBe('checking');
    const tokens = store.getState().tokens.camera;
    await act(async () => native.emit('run-preflight'));
    expect(store.getState().tokens.camera).toBe(tokens);
    await flush(16);
    expect(store.getState().tokens.camera).toBe(tokens + 1);
  });
});

describe('AppRoot page work', () => {
  it('re-checks the noise once, after the first gesture only', async () => {
    await start({ onboarded: true });
    await dispatch(window, new KeyboardEvent('keydown', { key: 'a' }));
    expect(store.getState().tokens.noise).toBe(0);
    await dispatch(window, new KeyboardEvent('keyup', { key: 'a' }));
    await flush();
    expect(store.getState().tokens.noise).toBe(1);
    await dispatch(window, new PointerEvent('pointerdown'));
    await dispatch(window, new PointerEvent('pointerup'));
    await flush();
    expect(store.getState().tokens.noise).toBe(1);
  });

  it('the first click still reaches what it pressed, and a settled noise check keeps its verdict', async () => {
    await start({ onboarded: true });
    await publish(ALL_PASS);
    await flush(3000);
    await click(buttonByText('Try Hushpad'));
    expect(native.callsOf('open_external_url')).toHaveLength(1);
    expect(store.getState().tokens.noise).toBe(1);
    expect(store.getState().overall).toBe('ready');
  });

  it.each(['warn', 'skipped'] as const)(
    'a first click that folds a card leaves a noise check that said "%s" alone',
    async (noise) => {
      await start({ onboarded: true });
      await publish({ ...ALL_PASS, camera: 'warn', noise });
      expect(openCards()).toEqual(['camera']);
      await click($('.card[data-card="camera"] .card-row'));
      await flush(1000);
      expect(openCards()).toEqual([]);
      expect(store.getState().results.noise.state).toBe(noise);
      expect(store.getState().overall).toBe('ready-with-notes');
    },
  );

  it('pauses the checks when hidden and resumes them after the first frame shown', async () => {
    await start({ onboarded: true });
    const hidden = vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    await dispatch(document, new Event('visibilitychange'));
    expect(store.getState().paused).toBe(true);
    hidden.mockReturnValue(false);
    await dispatch(document, new Event('visibilitychange'));
    // The first frame paints the page as it was.
    expect(store.getState().paused).toBe(true);
    await flush(16);
    expect(store.getState().paused).toBe(false);

    // Hidden again before that frame: the checks stay paused.
    hidden.mockReturnValue(true);
    await dispatch(document, new Event('visibilitychange'));
    hidden.mockReturnValue(false);
    await dispatch(document, new Event('visibilitychange'));
    hidden.mockReturnValue(true);
    await dispatch(document, new Event('visibilitychange'));
    await flush(2000);
    expect(store.getState().paused).toBe(true);

    // No frame at all (a throttled view): the checks still come back.
    hidden.mockReturnValue(false);
    const frame = vi.spyOn(window, 'requestAnimationFrame').mockReturnValue(0);
    await dispatch(document, new Event('visibilitychange'));
    await flush(999);
    expect(store.getState().paused).toBe(true);
    await flush(1);
    expect(store.getState().paused).toBe(false);
    frame.mockRestore();
  });

  it('lists the devices once the page is ready, and again when the settings open', async () => {
    const front = { deviceId: 'c1', kind: 'videoinput', label: 'Front', groupId: '' } as MediaDeviceInfo;
    media.enumerateDevices.mockResolvedValue([front]);
    native = installFakeNative({ files: { 'settings.json': { settings: { onboarded: true } } } });
    let registered: () => void = () => {};
    native.answer(
      'set_global_shortcut',
      () => new Promise<null>((resolve) => (registered = () => resolve(null))),
    );
    store = createAppStore(native);
    renderWithStore(store, <AppRoot />, host);
    await flush(50);
    // The settings read, the page waits for its shortcut: the media stack
    // the listing starts would hold the event the core sends it then.
    expect(store.getState().settingsLoaded).toBe(true);
    expect(media.enumerateDevices).not.toHaveBeenCalled();
    registered();
    await flush();
    expect(store.getState().cameras).toEqual([{ id: 'c1', label: 'Front' }]);
    expect(media.enumerateDevices).toHaveBeenCalledTimes(1);
    // Plugged in later, on a desktop whose engine announces no device change.
    const usb = { deviceId: 'c2', kind: 'videoinput', label: 'USB', groupId: '' } as MediaDeviceInfo;
    media.enumerateDevices.mockResolvedValue([front, usb]);
    await act(async () => native.emit('open-settings'));
    await flush();
    expect(store.getState().cameras).toEqual([
      { id: 'c1', label: 'Front' },
      { id: 'c2', label: 'USB' },
    ]);
  });

  it('the "system" theme follows the colour scheme live; "dark" stays dark', async () => {
    const listeners = new Set<() => void>();
    const query = {
      matches: false,
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    };
    vi.spyOn(window, 'matchMedia').mockImplementation(() => query as unknown as MediaQueryList);
    const flip = async (dark: boolean) => {
      query.matches = dark;
      await act(async () => {
        for (const listener of listeners) listener();
      });
    };
    await start({ onboarded: true, theme: 'system' });
    const theme = () => document.documentElement.dataset.theme;
    expect(theme()).toBe('light');
    await flip(true);
    expect(theme()).toBe('dark');
    await act(async () => store.getState().patchSettings({ theme: 'dark' }));
    await flush();
    await flip(false);
    expect(theme()).toBe('dark');
    expect(listeners.size).toBe(0);
  });
});
