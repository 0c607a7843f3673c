import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { servedPage } from './support/servedPage';
import { commands, openApp, quietRoomThenSpeech } from './views.helpers';

const served = servedPage();

const card = (page: Page, id: string) => page.locator(`.card[data-card="${id}"]`);

/** The focused element's name as a screen reader would start to read it; "body" when focus is lost. */
function focused(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (el === null || el === document.body) return 'body';
    return (el.getAttribute('aria-label') ?? el.textContent ?? '').trim();
  });
}

/** Presses Tab (Shift+Tab backwards) until the focus is on `name`, at most 25 times. */
async function tabTo(page: Page, name: string | RegExp, key = 'Tab'): Promise<void> {
  for (let i = 0; i < 25; i++) {
    const now = await focused(page);
    if (typeof name === 'string' ? now === name : name.test(now)) return;
    await page.keyboard.press(key);
  }
  throw new Error(`${key} never reached "${String(name)}" (focus on "${await focused(page)}")`);
}

/** Fails with every serious or critical axe finding of the page as it is now, named by `state`. */
async function expectAccessible(page: Page, state: string): Promise<void> {
  // Entrance animations run from transparent: contrast is judged once they end.
  await page.waitForTimeout(500);
  expect({ state, violations: await seriousViolations(page) }).toEqual({ state, violations: [] });
}

describe('accessibility', () => {
  it.each(['dark', 'light'] as const)(
    'the keyboard alone leads from the onboarding through the checks to the settings and back, focus following each step, no serious axe finding on the way (%s)',
    async (theme) => {
      const { page } = served.keep(await openApp(served.url, { theme, media: quietRoomThenSpeech() }));

      await page.getByText('Welcome to Okaylight').waitFor();
      expect(await focused(page)).toBe('Welcome to Okaylight');
      await expectAccessible(page, 'onboarding');

      await page.keyboard.press('Tab');
      expect(await focused(page)).toBe('Allow');
      await page.keyboard.press('Enter');
      // The answered row's button is gone: the focus moves on to the next one.
      await page.getByRole('group', { name: 'Camera' }).getByText('Allowed').waitFor();
      await expect
        .poll(() =>
          page.evaluate(() => document.activeElement?.closest('[aria-label="Microphone"]') !== null),
        )
        .toBe(true);
      await page.keyboard.press('Enter');
      await page.getByRole('group', { name: 'Microphone' }).getByText('Allowed').waitFor();
      await expect.poll(() => focused(page)).toBe('Run my first check');
      await expectAccessible(page, 'onboarding answered');

      await page.keyboard.press('Enter');
      await page.locator('.pf-head').waitFor();
      await expect
        .poll(() => page.evaluate(() => document.activeElement?.classList.contains('pf-status')))
        .toBe(true);
      await expectAccessible(page, 'preflight checking');

      await page.locator('.pf-status', { hasText: 'Almost set' }).waitFor({ timeout: 20_000 });
      await card(page, 'mic').and(page.locator('[data-expanded]')).waitFor();
      await expectAccessible(page, 'almost: the microphone waits');
      await tabTo(page, 'Say something');
      await page.keyboard.press('Enter');
      await page.locator('.mic-meter[role="meter"]').waitFor();
      // The disabled button does not keep the focus; the focus stays in the card.
      await expect
        .poll(() => page.evaluate(() => document.activeElement?.closest('.card[data-card="mic"]') !== null))
        .toBe(true);
      await expectAccessible(page, 'microphone listening');

      await card(page, 'mic').and(page.locator('[data-state="pass"]')).waitFor({ timeout: 15_000 });
      expect(await page.locator('[data-announcer]').textContent()).toContain('Microphone: Good.');
      await card(page, 'speaker').and(page.locator('[data-expanded]')).waitFor({ timeout: 15_000 });
      await tabTo(page, 'Play test tone');
      await page.keyboard.press('Enter');
      await tabTo(page, 'Yes');
      await expectAccessible(page, 'speaker question');
      await page.keyboard.press('Enter');

      await page.locator('.takeover').waitFor({ timeout: 15_000 });
      // Nothing under the overlay takes the keyboard while it covers the window.
      expect(await page.locator('main[inert]').count()).toBe(1);
      await page.locator('.takeover').waitFor({ state: 'detached', timeout: 5000 });
      expect(await page.locator('[data-announcer]').textContent()).toContain("You're ready.");
      await expect
        .poll(() => page.evaluate(() => document.activeElement?.closest('.pf') !== null))
        .toBe(true);
      await expectAccessible(page, 'ready');

      await tabTo(page, 'Settings', 'Shift+Tab');
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: 'Settings' }).waitFor();
      expect(await focused(page)).toBe('Settings');
      await expectAccessible(page, 'settings');
      await tabTo(page, /^Change global hotkey, now Ctrl ?Shift ?G$/);
      await page.keyboard.press('Enter');
      await page.getByText('Esc cancels').waitFor();
      await expectAccessible(page, 'recording a shortcut');
      // The first Escape ends the recording, the second leaves the settings.
      await page.keyboard.press('Escape');
      // The shortcut comes back once the native core has registered it again.
      await expect.poll(() => focused(page)).toMatch(/^Change global hotkey, now Ctrl ?Shift ?G$/);
      await page.keyboard.press('Escape');
      await page.locator('.pf-head').waitFor();
      // The checks start again: the heading, re-made for "checking", keeps the focus.
      await page.locator('.pf-status', { hasText: 'Checking the room' }).waitFor();
      expect(await page.evaluate(() => document.activeElement?.classList.contains('pf-status'))).toBe(true);

      // From the main view Escape hides the window, as Close does.
      await page.keyboard.press('Escape');
      await expect.poll(async () => (await commands(page, 'window:hide')).length).toBe(1);
    },
  );
});
