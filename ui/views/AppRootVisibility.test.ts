import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import {
  createPageVisibility,
  reportFirstPaint,
  RESUME_FALLBACK_MS,
  type PageVisibility,
} from './AppRootVisibility';

let native: FakeNative;
let store: AppStore;
let visibility: PageVisibility;
let stop: () => void;
let hidden: boolean;

const paused = () => store.getState().paused;

async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  for (let i = 0; i < 3; i++) await vi.advanceTimersByTimeAsync(1);
}

/** What WebKit does when the view maps or unmaps. */
async function setHidden(value: boolean): Promise<void> {
  hidden = value;
  document.dispatchEvent(new Event('visibilitychange'));
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  hidden = true;
  vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
  native = installFakeNative();
  store = createAppStore(native);
  visibility = createPageVisibility(store, native);
  stop = visibility.start();
});

afterEach(() => {
  stop();
  native.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('a prerender after a hidden start', () => {
  it('keeps the checks paused while WebKit paints, says when painted, and resumes on the real show', async () => {
    native.answer('window:prerender', true);
    expect(paused()).toBe(true);
    visibility.prerender();
    await settle();
    // The view is mapped off screen: visible to WebKit, seen by nobody.
    await setHidden(false);
    await settle(RESUME_FALLBACK_MS * 2);
    expect(paused()).toBe(true);
    expect(native.callsOf('window:prerendered')).toHaveLength(1);

    // Back in the hidden window, then really shown.
    await setHidden(true);
    native.emit('prerender-ended');
    await settle();
    expect(paused()).toBe(true);
    await setHidden(false);
    await settle(16);
    expect(paused()).toBe(false);
    expect(native.callsOf('window:prerender')).toHaveLength(1);
    expect(native.callsOf('window:prerendered')).toHaveLength(1);
  });

  it('a real show during the prerender resumes the checks and sends no late "painted"', async () => {
    native.answer('window:prerender', true);
    visibility.prerender();
    await settle();
    await setHidden(false);
    // The core moves the view into the real window and says so before it
    // maps; WebKit may see no visibility change at all.
    native.emit('prerender-ended');
    await settle(16);
    expect(paused()).toBe(false);
    await settle(100);
    expect(native.callsOf('window:prerendered')).toHaveLength(0);
  });

  it('an end that comes before the prerender began to paint leaves nothing pending', async () => {
    let grant: (started: boolean) => void = () => undefined;
    native.answer('window:prerender', () => new Promise<boolean>((resolve) => (grant = resolve)));
    visibility.prerender();
    await settle();
    native.emit('prerender-ended');
    grant(true);
    await setHidden(false);
    await settle(100);
    expect(paused()).toBe(false);
    expect(native.callsOf('window:prerendered')).toHaveLength(0);
  });

  it.each([
    ['refused', (n: FakeNative) => n.answer('window:prerender', false)],
    ['rejected', (n: FakeNative) => n.reject('window:prerender', 'unknown command: window:prerender')],
  ])('a prerender the core %s never holds the checks on a later show', async (_, script) => {
    script(native);
    visibility.prerender();
    await settle();
    await setHidden(false);
    await settle(16);
    expect(paused()).toBe(false);
  });

  it('is asked for once, and only while the page is hidden', async () => {
    visibility.prerender();
    visibility.prerender();
    await settle();
    expect(native.callsOf('window:prerender')).toHaveLength(1);

    stop();
    hidden = false;
    const shown = createPageVisibility(store, native);
    stop = shown.start();
    shown.prerender();
    await settle();
    expect(native.callsOf('window:prerender')).toHaveLength(1);
  });
});

describe('the first frame painted', () => {
  it('is reported once, after the page is first shown and two frames have begun', async () => {
    const stopReport = reportFirstPaint(native);
    await settle(100);
    expect(native.callsOf('window:page_painted')).toHaveLength(0);
    await setHidden(false);
    await settle(40);
    await setHidden(true);
    await setHidden(false);
    await settle(100);
    expect(native.callsOf('window:page_painted')).toHaveLength(1);
    stopReport();
  });
});

describe('a page loaded afresh for a show', () => {
  it('keeps its checks paused, shown, until it is ready, then resumes them at once', async () => {
    await setHidden(false);
    await settle(16);
    expect(paused()).toBe(false);
    let ready: () => void = () => {};
    visibility.holdUntil(new Promise<void>((resolve) => (ready = resolve)));
    expect(paused()).toBe(true);
    await setHidden(true);
    await setHidden(false);
    await settle(RESUME_FALLBACK_MS * 2);
    expect(paused()).toBe(true);
    ready();
    await Promise.resolve();
    expect(paused()).toBe(false);
  });
});

describe('a preflight started after the frame that came with the show', () => {
  const cases: [string, () => Promise<void>, boolean][] = [
    ['shown, the next frame not come yet', () => setHidden(false), false],
    ['still hidden', async () => undefined, true],
    [
      'shown but held until ready',
      async () => {
        visibility.holdUntil(new Promise(() => undefined));
        await setHidden(false);
      },
      true,
    ],
    [
      'painted ahead, off screen',
      async () => {
        native.answer('window:prerender', true);
        visibility.prerender();
        await settle();
        await setHidden(false);
      },
      true,
    ],
  ];
  it.each(cases)(
    'resumes the checks at once unless something holds them: %s',
    async (_, arrange, stillPaused) => {
      await arrange();
      expect(paused()).toBe(true);
      visibility.resumeNow();
      expect(paused()).toBe(stillPaused);
    },
  );
});
