import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { createListenerSet } from '../bridge/listenerSet';
import { type AudioHold, holdSharedAudio, listDevices } from '../checks/media';
import { settleVerdict, verdictPhase, type CheckId } from '../model/checks';
import { keptPageOf, type KeptPage } from '../model/keptPage';
import { observe, useAppStore, useAppStoreApi, type AppStore } from '../model/store';
import { startBeforeCall } from './AppRootBeforeCall';
import { createAnnouncer } from './announcer';
import { followTheme } from './AppRootTheme';
import { nextView, type AppView, type ViewTrigger } from './AppRootViews';
import {
  afterNextFrame,
  createPageVisibility,
  reportFirstPaint,
  RESUME_FALLBACK_MS,
} from './AppRootVisibility';
import { isGreen, TakeoverOverlay, useTakeover } from './Completion';
import { keepFocus } from './focusKeeper';
import { REPLAY_MS, TAKEOVER_MS } from './CompletionTakeover';
import { OnboardingView } from './OnboardingView';
import { announceOutcomes } from './outcomeAnnouncements';
import { PreflightView } from './PreflightView';
import { SettingsPanel } from './SettingsPanel';
import { TitleStrip } from './TitleStrip';
import { focusContentOnShow, focusViewStart, listenForEscape } from './viewFocus';
import './AppRoot.css';

const ignore = (): void => {};

/** Reads the devices again and hands them to the store; a failed listing keeps the old lists. */
function refreshDevices(store: AppStore): void {
  listDevices().then(
    (lists) => store.getState().setDevices(lists.cameras, lists.mics, lists.speakers),
    ignore,
  );
}

/**
 * The page's own start-up work: settings, devices, the native events and
 * the first user gesture. Returns the operation that undoes it.
 */
function startPage(
  store: AppStore,
  switchView: (trigger: ViewTrigger) => void,
  restore: (page: KeptPage, ready: Promise<void>) => void,
  resumeChecks: () => void,
): () => void {
  document.title = 'Okaylight';
  const { native } = store.getState();

  // Asked before the settings: the answer comes first, so the first view
  // shown is already the one the page before this one showed.
  let started = true;
  // Loaded afresh behind the last frame of the page before it: the screen
  // shows that frame, so the preflight the show asked for waits for no
  // first frame of this page. Later shows are as any page's.
  let behindLastFrame = false;
  const onHidden = (): void => {
    if (document.hidden) behindLastFrame = false;
  };
  document.addEventListener('visibilitychange', onHidden);
  const kept = native.keptPageState();
  const ready = store.getState().init();
  void kept.then((value) => {
    const page = keptPageOf(value);
    if (!page || !started) return;
    behindLastFrame = true;
    restore(page, ready);
  });
  // Listed once the page is ready, not at once: the first listing of a web
  // process starts its media stack, which holds the page's one thread some
  // 200 ms on a busy machine; asked first, it held back the settings, what
  // the page before this one kept and the event the show came with.
  void ready.then(() => {
    if (started) refreshDevices(store);
  });

  const media = navigator.mediaDevices as MediaDevices | undefined;
  const onDeviceChange = (): void => refreshDevices(store);
  media?.addEventListener?.('devicechange', onDeviceChange);

  const listeners = createListenerSet();
  // A preflight asked for with a show starts after the first frame shown,
  // which paints the page as it was. Started at once, its new view and
  // records were laid out and painted inside that frame: after a long
  // hidden spell, when WebKit has let go of what it painted and repaints
  // the whole page before anything appears, that held the window's first
  // frame some 30 ms.
  let cancelPreflight: () => void = ignore;
  listeners.keep(
    native.onRunPreflight(() => {
      cancelPreflight();
      const run = (): void => {
        switchView({ kind: 'run-preflight' });
        // Run after a frame of the shown page, or behind the last frame: the
        // checks wait for no further frame, and start once, on the new run's
        // keys; the permission gate's requests go out before the other
        // checks' first work (the audio context's start, some 70 ms).
        store.batch(() => {
          store.getState().runPreflight();
          resumeChecks();
        });
      };
      if (behindLastFrame) {
        behindLastFrame = false;
        run();
      } else {
        cancelPreflight = afterNextFrame(run, RESUME_FALLBACK_MS);
      }
    }),
  );
  listeners.keep(native.onOpenSettings(() => switchView({ kind: 'open-settings' })));

  // A new audio context may stay suspended until the user interacts with the
  // page; the noise check that found it so gets one more run then. The
  // context is resumed within the gesture, but the re-check waits until the
  // gesture is over: it turns the verdict to "checking", which would
  // otherwise take away the very button the user is pressing. A noise check
  // that has reached its verdict waits for no gesture (it heard the room, or
  // found what a gesture does not mend) and is left alone: run again, it
  // would take a settled page back to "checking" for a click that only
  // opened or closed a card.
  const START_EVENTS = ['pointerdown', 'keydown'] as const;
  const END_EVENTS = ['pointerup', 'pointercancel', 'keyup'] as const;
  // The gesture holds the context until the re-check has taken its own hold,
  // so that it is not suspended (and resumed) in between.
  let recheckTimer: ReturnType<typeof setTimeout> | undefined;
  let gestureHold: AudioHold | undefined;
  const onFirstGesture = (): void => {
    for (const type of START_EVENTS) window.removeEventListener(type, onFirstGesture, true);
    try {
      gestureHold = holdSharedAudio();
    } catch {
      // No audio on this platform: the noise check reports that itself.
    }
    for (const type of END_EVENTS) window.addEventListener(type, onGestureEnd);
  };
  const onGestureEnd = (): void => {
    for (const type of END_EVENTS) window.removeEventListener(type, onGestureEnd);
    recheckTimer = setTimeout(() => {
      const { results, recheck } = store.getState();
      if (results.noise.state === 'idle' || results.noise.state === 'checking') recheck('noise');
      gestureHold?.release();
    }, 0);
  };
  for (const type of START_EVENTS) window.addEventListener(type, onFirstGesture, true);

  return () => {
    started = false;
    document.removeEventListener('visibilitychange', onHidden);
    listeners.stop();
    media?.removeEventListener?.('devicechange', onDeviceChange);
    for (const type of START_EVENTS) window.removeEventListener(type, onFirstGesture, true);
    for (const type of END_EVENTS) window.removeEventListener(type, onGestureEnd);
    clearTimeout(recheckTimer);
    gestureHold?.release();
    cancelPreflight();
  };
}

export function AppRoot() {
  const store = useAppStoreApi();
  const [view, setView] = useState<AppView>('loading');
  const [expandedCard, setExpandedCard] = useState<CheckId | null>(null);
  // A card the user opened or closed during this preflight stays as they
  // left it when the verdict settles: folding it under their pointer would
  // swallow the click they were about to make ("Say something").
  const userChoseCard = useRef(false);
  const [takeoverPhase, takeover] = useTakeover();
  const settingsLoaded = useAppStore((s) => s.settingsLoaded);
  const onboarded = useAppStore((s) => s.settings.onboarded === true);
  const theme = useAppStore((s) => s.settings.theme);
  const overall = useAppStore((s) => s.overall);
  const green = isGreen(overall);

  const switchView = (trigger: ViewTrigger): void => setView((v) => nextView(v, trigger));

  const [visibility] = useState(() => createPageVisibility(store, store.getState().native));
  const restore = (page: KeptPage, ready: Promise<void>): void => {
    // Loaded afresh for a show, this page is visible at once. The event the
    // show came with ("call-soon", whose checks open no device by
    // themselves; the settings) reaches it only once it is ready: until
    // then its checks wait, as a live page's wait a frame after a show.
    visibility.holdUntil(ready);
    store.getState().restoreResults(page.results);
    setExpandedCard(page.openCard);
    if (page.view === 'settings') switchView({ kind: 'open-settings' });
  };
  // Started as the first render is laid out, not after its frame: the kept
  // state and the settings are asked for while that frame is painted. A page
  // loaded afresh behind the last frame needs no frame of its own first.
  useLayoutEffect(() => startPage(store, switchView, restore, () => visibility.resumeNow()), [store]);

  // What a page loaded afresh after this one shows again: kept with the
  // native core at every change, since the page cannot tell when it goes.
  useEffect(() => {
    if (view !== 'preflight' && view !== 'settings') return;
    const keep = (): void =>
      void store
        .getState()
        .native.keepPageState({ results: store.getState().results, view, openCard: expandedCard });
    keep();
    return observe(store, (s) => s.results, keep);
  }, [view, expandedCard, store]);
  const contentShown = view !== 'loading';
  useEffect(
    () => (contentShown ? reportFirstPaint(store.getState().native) : undefined),
    [contentShown, store],
  );
  useEffect(() => startBeforeCall(store, switchView), [store]);

  const appRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLElement>(null);
  // Before the browser could drop the focus of a view that has gone.
  useLayoutEffect(() => {
    if (view !== 'loading') focusViewStart(contentRef.current);
  }, [view]);
  useEffect(() => {
    const app = appRef.current;
    if (!app) return;
    const stops = [
      keepFocus(app),
      focusContentOnShow(
        document,
        () => app.querySelector('.title-strip'),
        () => focusViewStart(contentRef.current),
      ),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, []);
  useEffect(
    () =>
      listenForEscape(window, () => {
        if (view === 'settings') switchView({ kind: 'back' });
        else store.getState().native.window.hide().catch(ignore);
      }),
    [view, store],
  );
  useEffect(() => {
    const announcer = createAnnouncer(document);
    const stop = announceOutcomes(store, announcer);
    return () => {
      stop();
      announcer.stop();
    };
  }, [store]);

  useEffect(() => visibility.start(), [visibility]);
  // The view a show after a hidden start opens on is the one worth painting
  // ahead; the onboarding shows its window by itself.
  useEffect(() => {
    if (view === 'preflight') visibility.prerender();
  }, [view, visibility]);
  // The settings list the devices as they are now: on PipeWire WebKit
  // reports no device change, so a microphone plugged in since the last
  // preflight would be missing from the choice.
  useEffect(() => {
    if (view === 'settings') refreshDevices(store);
  }, [view, store]);

  useEffect(
    () =>
      followTheme(
        typeof theme === 'string' ? theme : '',
        document.documentElement,
        window.matchMedia?.bind(window),
      ),
    [theme],
  );

  useEffect(() => {
    if (!settingsLoaded) return;
    switchView({ kind: 'settings-loaded', onboarded });
    // A first start presents the onboarding by itself.
    if (!onboarded) {
      const appWindow = store.getState().native.window;
      appWindow
        .show()
        .then(() => appWindow.setFocus())
        .catch(ignore);
    }
  }, [settingsLoaded, onboarded]);

  // Each new verdict: point at the card that needs the user, and celebrate
  // the first green of a preflight.
  useEffect(
    () =>
      observe(
        store,
        (s) => s.overall,
        (verdict) => {
          if (verdict === 'checking') userChoseCard.current = false;
          const state = store.getState();
          const decision = settleVerdict(verdict, state.results, state.pendingCelebrate);
          if (!decision) return;
          if (!userChoseCard.current) setExpandedCard(decision.pointAt);
          if (decision.celebrate) {
            takeover.play(TAKEOVER_MS);
            state.clearCelebrate();
          }
        },
      ),
    [store, takeover],
  );

  // Leaving green ends the overlay for good, rather than letting its old
  // timers bring it back if the verdict turns green again.
  useEffect(() => {
    if (!green) takeover.stop();
  }, [green, takeover]);

  const onboardingDone = (): void => {
    const { patchSettings, runPreflight } = store.getState();
    patchSettings({ onboarded: true });
    switchView({ kind: 'onboarding-done' });
    runPreflight();
  };

  // While the overlay covers the window, the controls under it are out of
  // the keyboard's reach too.
  const covered = takeoverPhase !== null && green;
  return (
    <div class="app" data-app={verdictPhase(overall)} ref={appRef}>
      {covered && <TakeoverOverlay phase={takeoverPhase} verdict={overall} />}
      <div class="app-glow" aria-hidden="true" />
      <TitleStrip
        showGear={view !== 'onboarding'}
        onGear={() => switchView({ kind: 'gear' })}
        inert={covered}
      />
      <main class="app-content" ref={contentRef} inert={covered}>
        {view === 'onboarding' && <OnboardingView onDone={onboardingDone} />}
        {view === 'settings' && <SettingsPanel onBack={() => switchView({ kind: 'back' })} />}
        {view === 'preflight' && (
          <PreflightView
            expandedCard={expandedCard}
            onToggleCard={(id) => {
              userChoseCard.current = true;
              setExpandedCard((open) => (open === id ? null : id));
            }}
            onReplay={() => {
              if (isGreen(store.getState().overall)) takeover.play(REPLAY_MS);
            }}
          />
        )}
      </main>
    </div>
  );
}
