// Which view the window's content area shows, and how it changes.

export type AppView = 'loading' | 'onboarding' | 'preflight' | 'settings';

export type ViewTrigger =
  | { kind: 'settings-loaded'; onboarded: boolean }
  | { kind: 'run-preflight' }
  | { kind: 'open-settings' }
  | { kind: 'gear' }
  | { kind: 'back' }
  | { kind: 'onboarding-done' };

export function nextView(view: AppView, trigger: ViewTrigger): AppView {
  switch (trigger.kind) {
    case 'settings-loaded':
      // A view chosen earlier by a native event stays.
      if (view !== 'loading') return view;
      return trigger.onboarded ? 'preflight' : 'onboarding';
    case 'run-preflight':
      return 'preflight';
    case 'open-settings':
      return 'settings';
    case 'gear':
      // The onboarding has no gear; it can only be left by finishing it or by a native event.
      if (view === 'onboarding') return view;
      return view === 'settings' ? 'preflight' : 'settings';
    case 'back':
      return view === 'settings' ? 'preflight' : view;
    case 'onboarding-done':
      return view === 'onboarding' ? 'preflight' : view;
  }
}
