import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { emitNativeEvent } from './support/fakeCore';
import { servedPage } from './support/servedPage';
import { commands, openApp, shoot, writtenSettings } from './views.helpers';

const served = servedPage();

const card = (page: Page, id: string) => page.locator(`.card[data-card="${id}"]`);

/** Runs in the page: every stream it opens is kept, so a test can tell what is still open. */
function keepOpenedStreams(): void {
  const w = window as unknown as { opened: MediaStream[] };
  w.opened = [];
  const devices = navigator.mediaDevices;
  const open = devices.getUserMedia.bind(devices);
  devices.getUserMedia = async (constraints) => {
    const stream = await open(constraints);
    w.opened.push(stream);
    return stream;
  };
}

const streams = (page: Page) =>
  page.evaluate(() => {
    const { opened } = window as unknown as { opened: MediaStream[] };
    return {
      opened: opened.length,
      live: opened.flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length,
    };
  });

describe('before a call', () => {
  it.each(['dark', 'light'] as const)(
    'the window come up for a call names it, opens no device, and “Check everything” runs the rest (%s)',
    async (theme) => {
      const start = Date.now() + 2 * 60_000;
      const call = {
        id: 'e1',
        title: 'Design review',
        start,
        end: start + 30 * 60_000,
        link: 'https://meet.example/abc',
        calendar: 'personal',
      };
      const { page } = served.keep(await openApp(served.url, { theme, settings: { onboarded: true } }));
      await page.addInitScript(keepOpenedStreams);
      await page.reload();
      // The checks of the page's own start have opened the camera; they give it back.
      await card(page, 'camera').and(page.locator('[data-state="pass"]')).waitFor({ timeout: 20_000 });
      expect((await streams(page)).live).toBeGreaterThan(0);
      const openedBefore = (await streams(page)).opened;

      await emitNativeEvent(page, 'call-soon', { call });
      await page.getByRole('button', { name: 'Check everything', exact: true }).waitFor();
      const time = await page.evaluate(
        (at) => new Intl.DateTimeFormat(undefined, { timeStyle: 'short' }).format(at),
        start,
      );
      await page.getByText(`Design review at ${time}`).waitFor();
      await card(page, 'network').and(page.locator('[data-state="pass"]')).waitFor({ timeout: 20_000 });
      for (const id of ['camera', 'mic', 'noise']) {
        await card(page, id).getByText('Off until you choose “Check everything”.').waitFor();
      }
      expect(await streams(page)).toEqual({ opened: openedBefore, live: 0 });
      await shoot(page, `views-call-soon-${theme}`);

      await page.getByRole('button', { name: 'Check everything', exact: true }).click();
      await card(page, 'camera').and(page.locator('[data-state="pass"]')).waitFor({ timeout: 20_000 });
      expect((await streams(page)).opened).toBeGreaterThan(openedBefore);
      expect(await page.getByRole('button', { name: 'Check everything', exact: true }).count()).toBe(0);
    },
  );

  it.each(['dark', 'light'] as const)(
    'the settings add a calendar address the native core accepts, show its refusal in place, and remove it (%s)',
    async (theme) => {
      const { page } = served.keep(await openApp(served.url, { theme, settings: { onboarded: true } }));
      await page.locator('.pf-head').waitFor();
      await emitNativeEvent(page, 'open-settings');
      const field = page.getByRole('textbox', { name: 'Calendar address' });
      await field.fill('https://example.com/not-a-calendar');
      await page.getByRole('button', { name: 'Add', exact: true }).click();
      await page.getByText('That address didn’t answer with a calendar.').waitFor();
      expect(await commands(page, 'check_calendar_address')).toEqual([
        { url: 'https://example.com/not-a-calendar' },
      ]);

      const url = 'https://calendar.example/team.ics';
      await field.fill(url);
      await page.getByRole('button', { name: 'Add', exact: true }).click();
      await page.getByText(url).waitFor();
      // Told of the address, the native core lists its calendar.
      await page.getByRole('switch', { name: 'team.ics' }).waitFor();
      expect((await writtenSettings(page)).at(-1)).toMatchObject({ calendarSubscriptions: [url] });
      expect((await commands(page, 'set_call_watch')).at(-1)).toMatchObject({ subscriptions: [url] });
      await field.fill('ftp://calendar.example/x');
      await page.getByRole('button', { name: 'Add', exact: true }).click();
      await page.getByText('That address didn’t answer with a calendar.').waitFor();
      await page
        .locator('.bcs')
        .screenshot({ path: `/tmp/okaylight-shots/views-before-call-settings-${theme}.png` });

      await page.getByRole('button', { name: `Remove ${url}` }).click();
      await expect.poll(async () => (await writtenSettings(page)).at(-1)?.calendarSubscriptions).toEqual([]);
      expect((await commands(page, 'set_call_watch')).at(-1)).toMatchObject({ subscriptions: [] });
    },
  );

  it('players paused and notifications held by a preflight, the players offered back', async () => {
    const { page } = served.keep(
      await openApp(served.url, {
        settings: {
          onboarded: true,
          distractions: { focusMode: true, pauseMedia: true, silenceApps: false },
        },
        standIn: { playing: 2 },
      }),
    );
    await page.locator('.pf-head').waitFor();
    await emitNativeEvent(page, 'run-preflight');
    const resume = page.getByRole('button', { name: 'Resume', exact: true });
    await resume.waitFor();
    expect(await commands(page, 'pause_media')).toEqual([{}]);
    expect(await commands(page, 'hold_notifications')).toEqual([{ until: null }]);
    await page.getByText('Do Not Disturb is on.', { exact: false }).waitFor();
    await shoot(page, 'views-resume-offer-dark');
    await resume.click();
    await resume.waitFor({ state: 'detached' });
    expect(await commands(page, 'resume_media')).toEqual([{}]);
  });
});
