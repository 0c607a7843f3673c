// The appearance setting decides the document's theme; "system" follows the
// operating system's colour scheme while it is chosen.

export type AppliedTheme = 'dark' | 'light';

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

export function resolveTheme(setting: string, systemPrefersDark: boolean): AppliedTheme {
  if (setting === 'dark') return 'dark';
  if (setting === 'system' && systemPrefersDark) return 'dark';
  return 'light';
}

/**
 * Applies the theme of `setting` to `root` now and, while the setting is
 * "system", on every change of the colour-scheme query. Returns the operation
 * that stops following the query.
 */
export function followTheme(
  setting: string,
  root: HTMLElement,
  matchMedia: ((query: string) => MediaQueryList) | undefined,
): () => void {
  const query = matchMedia?.(DARK_SCHEME_QUERY);
  const apply = (): void => {
    root.dataset.theme = resolveTheme(setting, query?.matches ?? false);
  };
  apply();
  if (setting !== 'system' || !query) return () => {};
  query.addEventListener('change', apply);
  return () => query.removeEventListener('change', apply);
}
