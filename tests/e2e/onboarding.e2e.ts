import { describe, expect, it } from 'vitest';
import { servedPage } from './support/servedPage';
import { commands, openApp, quietRoomThenSpeech, shoot, writtenSettings } from './views.helpers';

const served = servedPage();

describe('first start', () => {
  it.each(['dark', 'light'] as const)(
    'leads through the onboarding to a first preflight (%s)',
    async (theme) => {
      const { page } = served.keep(await openApp(served.url, { theme, media: quietRoomThenSpeech() }));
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
    },
  );

  it('on a computer without a camera says so, and still leads to the first check', async () => {
    const { page } = served.keep(await openApp(served.url, { media: quietRoomThenSpeech() }));
    await page.addInitScript(() => {
      const devices = navigator.mediaDevices;
      const real = devices.getUserMedia.bind(devices);
      devices.getUserMedia = (constraints) =>
        constraints?.video
          ? Promise.reject(new DOMException('no camera', 'NotFoundError'))
          : real(constraints);
    });
    await page.reload();
    await page.getByText('Welcome to Okaylight').waitFor();
    const camera = page.getByRole('group', { name: 'Camera' });
    await camera.getByRole('button', { name: 'Allow' }).click();
    await camera.getByText('No camera in sight.').waitFor();
    await camera.getByRole('button', { name: 'Try again' }).waitFor();
    const microphone = page.getByRole('group', { name: 'Microphone' });
    await microphone.getByRole('button', { name: 'Allow' }).click();
    await microphone.getByText('Allowed').waitFor();
    await shoot(page, 'views-onboarding-no-camera-dark');

    await page.getByRole('button', { name: 'Run my first check' }).click();
    await page.locator('.pf-head').waitFor();
    expect((await writtenSettings(page)).at(-1)).toMatchObject({ onboarded: true });
    await page.locator('.card[data-card="camera"] .card-value', { hasText: 'No camera in sight.' }).waitFor();
  });
});
