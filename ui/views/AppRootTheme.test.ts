import { describe, expect, it } from 'vitest';
import { followTheme, resolveTheme } from './AppRootTheme';

describe('resolveTheme', () => {
  it.each<[string, boolean, string]>([
    ['dark', false, 'dark'],
    ['dark', true, 'dark'],
    ['light', true, 'light'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['sepia', true, 'light'],
    ['', true, 'light'],
  ])('%s with system dark %s → %s', (setting, prefersDark, theme) => {
    expect(resolveTheme(setting, prefersDark)).toBe(theme);
  });
});

/** A colour-scheme query the test can flip. */
function fakeScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_type: string, l: () => void) => listeners.add(l),
    removeEventListener: (_type: string, l: () => void) => listeners.delete(l),
  };
  return {
    matchMedia: () => query as unknown as MediaQueryList,
    flip(next: boolean) {
      query.matches = next;
      for (const l of [...listeners]) l();
    },
    listeners,
  };
}

describe('followTheme', () => {
  it('follows the system while the setting is "system" and stops when released', () => {
    const root = document.createElement('html');
    const scheme = fakeScheme(false);
    const stop = followTheme('system', root, scheme.matchMedia);
    expect(root.dataset.theme).toBe('light');
    scheme.flip(true);
    expect(root.dataset.theme).toBe('dark');
    stop();
    expect(scheme.listeners.size).toBe(0);
    scheme.flip(false);
    expect(root.dataset.theme).toBe('dark');
  });

  it('ignores the system for a fixed theme', () => {
    const root = document.createElement('html');
    const scheme = fakeScheme(false);
    followTheme('dark', root, scheme.matchMedia);
    scheme.flip(false);
    expect(root.dataset.theme).toBe('dark');
    expect(scheme.listeners.size).toBe(0);
  });

  it('is light for "system" without a media query facility', () => {
    const root = document.createElement('html');
    followTheme('system', root, undefined);
    expect(root.dataset.theme).toBe('light');
  });
});
