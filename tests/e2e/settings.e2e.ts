import { describe, expect, it } from 'vitest';
import { emitNativeEvent } from './support/fakeCore';
import { servedPage } from './support/servedPage';
import { commands, openApp, shoot, writtenSettings } from './views.helpers';

const served = servedPage();

describe('settings panel', () => {
  it('changes theme, launch at login and the shortcut, each written through the native core', async () => {
    const { page } = served.keep(
      await openApp(served.url, { settings: { onboarded: true, theme: 'system' }, theme: 'dark' }),
    );
    await page.locator('.pf-head').waitFor();
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    expect(
      await page.locator('.set-section-title').evaluateAll((h) => h.map((e) => (e as HTMLElement).innerText)),
    ).toEqual(['DEVICES', 'GENERAL', 'BEFORE A CALL', 'APPEARANCE', 'IN-CALL CONTROLS']);
    expect(await page.locator('.hotkey-cap').allTextContents()).toEqual(['Ctrl', 'Shift', 'G']);
    await shoot(page, 'views-settings-dark');

    await page.getByRole('button', { name: 'Light' }).click();
    // The theme is applied by an effect after the click's render.
    await expect.poll(() => page.getAttribute('html', 'data-theme')).toBe('light');
    await shoot(page, 'views-settings-light');

    const launch = page.getByRole('switch', { name: 'Launch at login' });
    await launch.click();
    await page.waitForFunction(
      () => document.querySelector('[aria-label="Launch at login"]')?.getAttribute('aria-checked') === 'true',
    );
    expect(await commands(page, 'set_autostart')).toEqual([{ enabled: true }]);

    await page.getByRole('button', { name: 'Change global hotkey' }).click();
    await page.getByText('Press a key combination…').waitFor();
    await page.keyboard.press('Control+Shift+KeyK');
    await page.getByText('Summon the check from anywhere.').waitFor();
    expect(await page.locator('.hotkey-cap').allTextContents()).toEqual(['Ctrl', 'Shift', 'K']);
    expect((await commands(page, 'set_global_shortcut')).at(-1)).toEqual({
      accelerator: 'CmdOrCtrl+Shift+K',
    });

    await page.getByRole('button', { name: 'Try it' }).click();
    expect((await commands(page, 'open_external_url')).at(-1)).toEqual({
      url: 'https://hushpad.app/?ref=okaylight',
    });

    expect((await writtenSettings(page)).at(-1)).toMatchObject({
      theme: 'light',
      autostart: true,
      hotkey: 'CmdOrCtrl+Shift+K',
      hotkeyEnabled: true,
      onboarded: true,
    });

    await page.getByRole('button', { name: 'Back' }).click();
    await page.locator('.pf-head').waitFor();
    // The status-item menu's "Settings…" opens the panel from anywhere.
    await emitNativeEvent(page, 'open-settings');
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
  });

  it('a desktop that refuses every shortcut shows none active, with its own reason, and keeps recording', async () => {
    const reason = 'Global shortcuts are unavailable on this desktop';
    const { page } = served.keep(
      await openApp(served.url, {
        settings: { onboarded: true },
        theme: 'light',
        answers: { set_global_shortcut: { error: reason } },
      }),
    );
    await page.locator('.pf-head').waitFor();
    await emitNativeEvent(page, 'open-settings');
    await page.getByText('No shortcut is active.').waitFor();
    await page.getByText(reason, { exact: true }).waitFor();
    expect(await page.locator('.hotkey-cap').count()).toBe(0);
    expect(await page.getByRole('switch', { name: 'Global hotkey' }).getAttribute('aria-checked')).toBe(
      'false',
    );

    await page.getByRole('button', { name: 'Change global hotkey' }).click();
    await page.keyboard.press('Alt+F5');
    await expect
      .poll(async () => (await commands(page, 'set_global_shortcut')).at(-1))
      .toEqual({ accelerator: 'Alt+F5' });
    await page.getByText(reason, { exact: true }).waitFor();
    expect(await page.getByText('Recording…').count()).toBe(1);
    expect((await writtenSettings(page)).length).toBe(0);
    await shoot(page, 'views-settings-refused-light');
  });
});
