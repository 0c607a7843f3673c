import { describe, expect, it } from 'vitest';
import { nextView, type AppView, type ViewTrigger } from './AppRootViews';

describe('nextView', () => {
  it.each<[AppView, ViewTrigger, AppView]>([
    ['loading', { kind: 'settings-loaded', onboarded: true }, 'preflight'],
    ['loading', { kind: 'settings-loaded', onboarded: false }, 'onboarding'],
    ['settings', { kind: 'settings-loaded', onboarded: false }, 'settings'],
    ['preflight', { kind: 'settings-loaded', onboarded: false }, 'preflight'],
    ['loading', { kind: 'run-preflight' }, 'preflight'],
    ['onboarding', { kind: 'run-preflight' }, 'preflight'],
    ['settings', { kind: 'run-preflight' }, 'preflight'],
    ['loading', { kind: 'open-settings' }, 'settings'],
    ['onboarding', { kind: 'open-settings' }, 'settings'],
    ['preflight', { kind: 'gear' }, 'settings'],
    ['settings', { kind: 'gear' }, 'preflight'],
    ['loading', { kind: 'gear' }, 'settings'],
    ['onboarding', { kind: 'gear' }, 'onboarding'],
    ['settings', { kind: 'back' }, 'preflight'],
    ['onboarding', { kind: 'onboarding-done' }, 'preflight'],
  ])('%s + %o → %s', (from, trigger, to) => {
    expect(nextView(from, trigger)).toBe(to);
  });
});
