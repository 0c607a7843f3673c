// When the checks run: only while the user can see the page. Hidden, they
// pause (devices closed, audio suspended); shown, they come back one frame
// later. A page hidden since start can ask the native core to paint it once
// while the window stays hidden (a prerender), so that the first real show
// finds it laid out and painted; WebKit counts the page as visible then, and
// the checks stay paused until the core says the window is really shown.

import { createListenerSet } from '../bridge/listenerSet';
import type { NativePort } from '../bridge/nativeBridge';
import { closeSharedAudio } from '../checks/media';
import type { AppStore } from '../model/store';

const ignore = (): void => {};

/** Longest the checks wait for the first frame after the page is shown. */
export const RESUME_FALLBACK_MS = 1000;

/**
 * Runs `action` in a task after the next frame, so that frame is painted
 * without it; after `fallbackMs` if no frame comes. Returns the cancel.
 */
export function afterNextFrame(action: () => void, fallbackMs: number): () => void {
  let frame: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = (): void => {
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = undefined;
  };
  const run = (): void => {
    cancel();
    action();
  };
  frame = requestAnimationFrame(() => {
    frame = undefined;
    clearTimeout(timer);
    timer = setTimeout(run, 0);
  });
  timer = setTimeout(run, fallbackMs);
  return cancel;
}

/** Runs `action` once the frame after the next has begun: the next one is painted by then. */
function afterPaintedFrame(action: () => void): () => void {
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(action);
  });
  return () => cancelAnimationFrame(frame);
}

/**
 * Tells the native core, once the page's first frame on the screen has been
 * painted, that it has painted: a page loaded afresh under the last frame of
 * the page before it takes that frame's place then. Returns the cancel.
 */
export function reportFirstPaint(native: NativePort): () => void {
  let cancelPainted: () => void = ignore;
  const whenShown = (): void => {
    if (document.hidden) return;
    document.removeEventListener('visibilitychange', whenShown);
    cancelPainted = afterPaintedFrame(() => {
      native.window.pagePainted().catch(ignore);
    });
  };
  document.addEventListener('visibilitychange', whenShown);
  whenShown();
  return () => {
    document.removeEventListener('visibilitychange', whenShown);
    cancelPainted();
  };
}

export interface PageVisibility {
  /** Follows the page's visibility from now on; returns the operation that stops it. */
  start(): () => void;
  /**
   * Keeps the checks paused, even shown, until `done` settles. For a page
   * loaded afresh behind the last frame of the one before it: a shown page
   * then resumes them at once, with no first frame of its own to spare.
   */
  holdUntil(done: Promise<unknown>): void;
  /**
   * The page has painted a frame since it was shown (a preflight asked for
   * with the show starts after one): the checks come back now, unless
   * something else holds them, instead of after yet another frame, which
   * the new preflight's view makes a slow one (some 130 ms).
   */
  resumeNow(): void;
  /**
   * Asks for a prerender, once per page, if the page is hidden now: called
   * when the page shows what its first real show should find.
   */
  prerender(): void;
}

export function createPageVisibility(store: AppStore, native: NativePort): PageVisibility {
  let prerendering = false;
  let held = false;
  let asked = false;
  let running = false;
  let cancelResume: () => void = ignore;
  let cancelPainted: () => void = ignore;

  // The checks come back one frame after the page does. Un-pausing opens the
  // devices, resumes the audio and re-renders every card; done before the
  // first frame, it held the first paint of a window shown for the first
  // time by a few hundred milliseconds.
  const update = (): void => {
    cancelResume();
    if (document.hidden || prerendering || held) {
      store.getState().setPaused(true);
      closeSharedAudio();
      return;
    }
    cancelResume = afterNextFrame(() => store.getState().setPaused(false), RESUME_FALLBACK_MS);
  };

  const endPrerender = (): void => {
    cancelPainted();
    cancelPainted = ignore;
    if (!prerendering) return;
    prerendering = false;
    if (running) update();
  };

  return {
    start() {
      running = true;
      const listeners = createListenerSet();
      store.getState().setPaused(document.hidden || prerendering || held);
      document.addEventListener('visibilitychange', update);
      listeners.keep(native.onPrerenderEnded(endPrerender));
      return () => {
        running = false;
        listeners.stop();
        document.removeEventListener('visibilitychange', update);
        cancelResume();
        cancelPainted();
      };
    },

    holdUntil(done) {
      held = true;
      if (running) update();
      const release = (): void => {
        held = false;
        if (!running) return;
        if (document.hidden || prerendering) update();
        else store.getState().setPaused(false);
      };
      done.then(release, release);
    },

    resumeNow() {
      if (!running || document.hidden || prerendering || held) return;
      cancelResume();
      store.getState().setPaused(false);
    },

    prerender() {
      if (asked || !document.hidden) return;
      asked = true;
      // Counted as prerendering before the request leaves: the page may be
      // visible to WebKit before the answer arrives.
      prerendering = true;
      native.window.prerender().then((started) => {
        if (!started || !prerendering) return endPrerender();
        cancelPainted = afterPaintedFrame(() => {
          cancelPainted = ignore;
          native.window.prerendered().catch(ignore);
        });
      }, endPrerender);
    },
  };
}
