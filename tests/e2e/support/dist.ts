// The production build of the page in ui/dist (made by `npx vite build`),
// served as the app would load it.

import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveDirectory, type StaticServer } from './server';

export const DIST = resolve(dirname(fileURLToPath(import.meta.url)), '../../../ui/dist');

/** Serves ui/dist; fails clearly when the page has not been built. */
export function serveDist(): Promise<StaticServer> {
  if (!existsSync(resolve(DIST, 'index.html'))) {
    throw new Error(`no built page in ${DIST}: run "npx vite build" in ui/ first`);
  }
  return serveDirectory(DIST);
}

/** A settings file that skips the onboarding and opens the preflight view. */
export function onboardedSettings(
  extra: Record<string, unknown> = {},
): Record<string, Record<string, unknown>> {
  return { 'settings.json': { settings: { onboarded: true, ...extra } } };
}
