import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Launched } from './support/browser';
import { buildPage } from './support/page';
import { serveDirectory, type StaticServer } from './support/server';
import { commands, openApp, quietRoomThenSpeech, shoot, writtenSettings } from './views.helpers';

let server: StaticServer;
let app: Launched | undefined;

beforeAll(async () => {
  server = await serveDirectory(await buildPage());
});
afterAll(async () => {
  await server.close();
});
afterEach(async () => {
  await app?.close();
  app = undefined;
});

describe('first start', () => {
  it.each(['dark', 'light'] as const)('leads through the onboarding to a first preflight (%s)', async (theme) => {
    app = await openApp(server.url, { theme, media: quietRoomThenSpeech() });
    const { page } = app;
    await page.getByText('Welcome to Okaylight').waitFor();
    expect(await page.getAttribute('html', 'data-theme')).toBe(theme);
    expect(await page.title()).toBe('Okaylight');
    expect((await commands(page, 'window:show')).length).toBe(1);
    expect((await commands(page, 'window:set_focus')).length).toBe(1);
    expect(await page.locator('button[aria-label="Settings"]').count()).toBe(0);
    const start = page.getByRole('button', { name: 'Run my first check' });
    expect(await start.isDisabled()).toBe(true);
    await shoot(page, `views-onboarding-${theme}`);

    for (const title of ['Camera', 'Microphone']) {
      const card = page.getByRole('group', { name: title });
      await card.getByRole('button', { name: 'Allow' }).click();
      await card.getByText('Allowed').waitFor();
    }
    expect(await start.isEnabled()).toBe(true);
    await shoot(page, `views-onboarding-granted-${theme}`);
    await start.click();

    await page.locator('.pf-head').waitFor();
    expect((await writtenSettings(page)).at(-1)).toMatchObject({ onboarded: true });
    expect((await commands(page, 'set_tray_state'))[0]).toEqual({ state: 'checking' });
    await page.locator('button[aria-label="Settings"]').waitFor();
  });
});
