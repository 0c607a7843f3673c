import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { servedPage } from './support/servedPage';
import { openApp, quietRoomThenSpeech, shoot } from './views.helpers';

const served = servedPage();

const ONBOARDED = { onboarded: true };
const card = (page: Page, id: string) => page.locator(`.card[data-card="${id}"]`);
const verdict = (page: Page) => page.locator('.app').getAttribute('data-app');

/** Counts the overlay's appearances from inside the page, so none slips between polls. */
async function countOverlays(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { overlays: number };
    w.overlays = 0;
    new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes)
          if (n instanceof HTMLElement && n.classList.contains('takeover')) w.overlays += 1;
    }).observe(document.body, { childList: true, subtree: true });
  });
}
const overlays = (page: Page) => page.evaluate(() => (window as unknown as { overlays: number }).overlays);

/** Waits until the automatic checks have settled and the verdict waits for the user. */
async function waitForAlmost(page: Page): Promise<void> {
  await page
    .locator('.pf-status', { hasText: 'Almost set' })
    .waitFor({ timeout: 20_000 })
    .catch(async (error: unknown) => {
      await page.screenshot({ path: '/tmp/okaylight-shots/views-debug-almost.png' });
      throw error;
    });
}

describe('preflight', () => {
  it.each(['dark', 'light'] as const)(
    'reaches "ready" after the microphone test and the speaker\'s "Yes", celebrating once (%s)',
    async (theme) => {
      const { page } = served.keep(
        await openApp(served.url, { theme, settings: ONBOARDED, media: quietRoomThenSpeech() }),
      );
      await countOverlays(page);
      await page.locator('.pf-head').waitFor();
      await shoot(page, `views-preflight-checking-${theme}`);
      await waitForAlmost(page);
      // "almost" points at the first check that waits for the user: the microphone.
      await card(page, 'mic')
        .locator('[data-expanded]')
        .or(card(page, 'mic').and(page.locator('[data-expanded]')))
        .waitFor();
      await shoot(page, `views-preflight-almost-${theme}`);

      await card(page, 'mic').getByRole('button', { name: 'Say something', exact: true }).click();
      await card(page, 'mic').and(page.locator('[data-state="pass"]')).waitFor({ timeout: 15_000 });
      // Then the speaker, the one left waiting.
      await card(page, 'speaker').and(page.locator('[data-expanded]')).waitFor({ timeout: 15_000 });
      await card(page, 'speaker').getByRole('button', { name: 'Play test tone' }).click();
      await card(page, 'speaker').getByRole('button', { name: 'Yes' }).click();

      await page.locator('.takeover').waitFor({ timeout: 15_000 });
      expect(await page.locator('.takeover').textContent()).toContain("READYLights are green. Go get 'em.");
      await page.waitForTimeout(350);
      await page.screenshot({ path: `/tmp/okaylight-shots/views-overlay-${theme}.png` });
      await page.locator('.takeover').waitFor({ state: 'detached', timeout: 5000 });
      expect(await verdict(page)).toBe('ready');
      expect(await page.locator('.pf-status').textContent()).toBe("You're ready");
      expect(await page.locator('.card[data-expanded]').count()).toBe(0);
      await page.locator('.promo').waitFor();
      await shoot(page, `views-preflight-ready-${theme}`);
      await page.waitForTimeout(2500);
      expect(await overlays(page)).toBe(1);
    },
  );

  it.each(['dark', 'light'] as const)(
    'a speaker the user did not hear makes it not ready and shows the fix panel (%s)',
    async (theme) => {
      const { page } = served.keep(
        await openApp(served.url, { settings: ONBOARDED, media: quietRoomThenSpeech(), theme }),
      );
      await countOverlays(page);
      await waitForAlmost(page);
      const speaker = card(page, 'speaker');
      await speaker.locator('.card-row').click();
      await speaker.getByRole('button', { name: 'Play test tone' }).click();
      await speaker.getByRole('button', { name: 'No' }).click();

      await page.locator('.fix-card').waitFor();
      expect(await verdict(page)).toBe('notready');
      expect(await page.locator('.fix-head').textContent()).toBe('Speaker needs a look');
      expect(await page.locator('.fix-detail').textContent()).toBe(
        'No sound? Check the output device and volume.',
      );
      expect(await page.locator('.pf-status').textContent()).toBe('Almost there');
      expect(await page.locator('.promo').count()).toBe(0);
      await shoot(page, `views-preflight-notready-${theme}`);
      expect(await seriousViolations(page)).toEqual([]);
      expect(await overlays(page)).toBe(0);
    },
  );
});
