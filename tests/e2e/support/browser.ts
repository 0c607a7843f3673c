// Headless Debian Chromium with fake camera and microphone fed from files,
// one fresh profile per launch.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import type { MediaFiles } from './fixtures';

export const CHROMIUM = '/usr/bin/chromium';

export interface LaunchOptions {
  media?: MediaFiles;
  /** Permissions the fake prompt grants; without this every request is allowed. */
  denyMedia?: boolean;
  colorScheme?: 'dark' | 'light';
  reducedMotion?: 'reduce' | 'no-preference';
  viewport?: { width: number; height: number };
}

export interface Launched {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

export async function launchChromium(options: LaunchOptions = {}): Promise<Launched> {
  const profile = mkdtempSync(join(tmpdir(), 'okaylight-e2e-profile-'));
  const args = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--autoplay-policy=no-user-gesture-required',
    '--use-fake-device-for-media-stream',
  ];
  if (!options.denyMedia) args.push('--use-fake-ui-for-media-stream');
  if (options.media) {
    args.push(`--use-file-for-fake-video-capture=${options.media.video}`);
    args.push(`--use-file-for-fake-audio-capture=${options.media.audio}`);
  }
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args,
    colorScheme: options.colorScheme ?? 'dark',
    reducedMotion: options.reducedMotion ?? 'no-preference',
    viewport: options.viewport ?? { width: 420, height: 720 },
  });
  if (options.denyMedia) await context.clearPermissions();
  // No internet here: the web-font service is refused at once instead of timing out.
  await context.route(/^https?:\/\/fonts\.(googleapis|gstatic)\.com\//, (route) => route.abort());
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
