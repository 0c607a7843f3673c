// What the `distractions` switches do, at the moments they are for: a
// check starting with the window up (a preflight, the window coming up
// before a call, "Check everything") pauses the players and holds the
// notifications back; the microphone listening mutes the other apps until
// it stops. The native core does the work; every call here is sent and
// forgotten, since none of them may hold up or break a check.

import type { NativePort } from '../bridge/nativeBridge';
import { imminentCall } from '../model/calls';
import { observe, type AppStore } from '../model/store';
import { onListeningChange } from './listening';

/** Starts following the store and the microphone; returns the operation that stops it. */
export function startQuietMoments(store: AppStore): () => void {
  const { native } = store.getState();
  const switches = () => store.getState().settings.distractions;

  // Counted optimistically, before the native core answers, so that the
  // unmute always follows a mute however either call ends.
  let appsQuieted = false;
  const unquietApps = (): void => {
    if (!appsQuieted) return;
    appsQuieted = false;
    void native.unquiet_other_apps();
  };
  const stopListening = onListeningChange((listening) => {
    if (!listening) return unquietApps();
    if (appsQuieted || switches().silenceApps !== true) return;
    appsQuieted = true;
    void native.quiet_other_apps();
  });

  // A hide ends the offer to resume the players; an answer that arrives
  // after a hide offers nothing.
  let hides = 0;
  const stopHides = observe(
    store,
    (s) => s.paused,
    (paused) => {
      if (!paused) return;
      hides++;
      store.getState().setResumeOffered(false);
    },
  );

  const stopStarts = observe(
    store,
    (s) => s.gateToken,
    () => checkStarting(store, native, () => hides),
  );

  // Switched off while held: the user wants the notifications now.
  const stopFocus = observe(
    store,
    (s) => s.settings.distractions.focusMode === true,
    (on) => {
      if (on || !store.getState().focusHeld) return;
      store.getState().setFocusHeld(false);
      void native.release_notifications();
    },
  );

  // A page that goes away (reload, quit) while listening leaves no app muted.
  window.addEventListener('pagehide', unquietApps);

  return () => {
    stopListening();
    stopHides();
    stopStarts();
    stopFocus();
    window.removeEventListener('pagehide', unquietApps);
    unquietApps();
  };
}

function checkStarting(store: AppStore, native: NativePort, hides: () => number): void {
  const { pauseMedia, focusMode } = store.getState().settings.distractions;
  if (pauseMedia === true) {
    const shownSince = hides();
    void native.pause_media().then((paused) => {
      if (paused > 0 && hides() === shownSince) store.getState().setResumeOffered(true);
    });
  }
  if (focusMode === true) {
    // Until the call's end when a call is about to begin; else the core's own limit.
    const until = imminentCall(store.getState(), Date.now())?.end ?? null;
    void native.hold_notifications(until).then((held) => {
      if (held) store.getState().setFocusHeld(true);
    });
  }
}

/** The window's "Resume": the players paused for this showing play again. */
export function resumePausedMedia(store: AppStore): void {
  store.getState().setResumeOffered(false);
  void store.getState().native.resume_media();
}
