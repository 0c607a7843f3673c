import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { launchChromium } from './support/browser';
import { addFakeCore, recordedCalls } from './support/fakeCore';
import { onboardedSettings } from './support/dist';
import { servedPage } from './support/servedPage';

const SHOTS = '/tmp/okaylight-shots';

const served = servedPage();

declare global {
  interface Window {
    __toneContexts?: OfflineAudioContext[];
  }
}

/**
 * Runs in the page before its scripts: every audio context the page makes is
 * an offline one that records what is scheduled on it, 1.2 s at 48 kHz. The
 * page lets a context go when nothing holds it, so the tone is on the latest.
 */
function recordAudioOffline(): void {
  const made: OfflineAudioContext[] = [];
  window.__toneContexts = made;
  class RecordingContext extends OfflineAudioContext {
    constructor() {
      super(1, 57_600, 48_000);
      made.push(this);
    }
    // An offline context cannot be resumed before it renders, nor closed;
    // the page asks for both anyway.
    override resume(): Promise<void> {
      return Promise.resolve();
    }
    close(): Promise<void> {
      return Promise.resolve();
    }
  }
  window.AudioContext = RecordingContext as unknown as typeof AudioContext;
}

async function launch(theme: 'dark' | 'light' = 'dark'): Promise<Page> {
  const { page } = served.keep(await launchChromium({ colorScheme: theme }));
  await addFakeCore(page, {
    files: onboardedSettings({ theme }),
    answers: { active_network: { value: { kind: 'ethernet', label: 'Ethernet' } } },
  });
  await page.route(/\/(generate_204|cdn-cgi\/trace)(\?|$)/, (route) =>
    route.fulfill({ status: 204, body: '' }),
  );
  return page;
}

/**
 * Loads the window and opens the speaker card's drawer. Unless told not to,
 * it first lets the automatic checks settle: the window points at a card of
 * its own choosing when the verdict settles, which would fold this one.
 */
async function openSpeaker(page: Page, { settle = true } = {}) {
  await page.goto(`${served.url}/index.html`);
  const card = page.locator('.card[data-card="speaker"]');
  await card.locator('.pill', { hasText: 'Test' }).waitFor();
  // The engine holds the noise check until the window's first gesture; give
  // it one now rather than in the middle of the test.
  await page.keyboard.press('Shift');
  if (settle) {
    await page.locator('.pf-status').filter({ hasNotText: 'Checking the room' }).waitFor({ timeout: 20_000 });
    await page.locator('.takeover').waitFor({ state: 'hidden' }); // a celebration, if the verdict earned one
  }
  await unfold(card);
  return card;
}

async function unfold(card: Locator) {
  const row = card.locator('.card-row');
  if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click();
  await expect.poll(() => row.getAttribute('aria-expanded')).toBe('true');
}

const drawerButtons = (card: Locator) => card.locator('.card-drawer button').allTextContents();

describe('speaker card', () => {
  it('plays the two-note tone: D5 then A5 under a short, quiet envelope', async () => {
    const page = await launch();
    await page.addInitScript(recordAudioOffline);
    // The offline context never runs, so the noise check never settles.
    const card = await openSpeaker(page, { settle: false });
    await card.getByRole('button', { name: 'Play test tone' }).click();

    const heard = await page.evaluate(async () => {
      const ctx = window.__toneContexts!.at(-1)!;
      const samples = (await ctx.startRendering()).getChannelData(0);
      const rate = ctx.sampleRate;
      const at = (ms: number) => Math.round((ms / 1000) * rate);
      // Amplitude of one frequency over a stretch, by correlation.
      const tone = (hz: number, fromMs: number, toMs: number) => {
        let re = 0;
        let im = 0;
        for (let i = at(fromMs); i < at(toMs); i++) {
          const phase = (2 * Math.PI * hz * i) / rate;
          re += samples[i]! * Math.cos(phase);
          im += samples[i]! * Math.sin(phase);
        }
        return (2 * Math.hypot(re, im)) / (at(toMs) - at(fromMs));
      };
      let peak = 0;
      let peakAt = 0;
      samples.forEach((v, i) => {
        if (Math.abs(v) > peak) [peak, peakAt] = [Math.abs(v), (i / rate) * 1000];
      });
      let tail = 0;
      for (let i = at(950); i < samples.length; i++) tail = Math.max(tail, Math.abs(samples[i]!));
      return {
        peak,
        peakAt,
        tail,
        early: { d5: tone(587.33, 10, 110), a5: tone(880, 10, 110) },
        later: { d5: tone(587.33, 160, 260), a5: tone(880, 160, 260) },
      };
    });

    // Master 0.18 × note 0.6 at their common peak 20 ms in.
    expect(heard.peak).toBeGreaterThan(0.09);
    expect(heard.peak).toBeLessThanOrEqual(0.109);
    expect(heard.peakAt).toBeGreaterThan(10);
    expect(heard.peakAt).toBeLessThan(40);
    // Only D5 sounds before A5 enters at 120 ms; afterwards A5 leads.
    expect(heard.early.d5).toBeGreaterThan(20 * heard.early.a5);
    expect(heard.later.a5).toBeGreaterThan(3 * heard.later.d5);
    expect(heard.tail).toBeLessThan(1e-3);
  });

  it('asks after a play, passes on Yes and fails on No until the next run', async () => {
    const page = await launch('light');
    let card = await openSpeaker(page);
    expect(await card.getAttribute('data-state')).toBe('untested');
    expect(await card.locator('.card-value').textContent()).toBe(
      'Give the tone a listen and tell us if it lands.',
    );
    expect(await card.locator('.pill-text').textContent()).toBe('Test');
    expect(await drawerButtons(card)).toEqual(['Play test tone']);
    await page.waitForTimeout(400); // let the drawer finish opening
    await page.screenshot({ path: `${SHOTS}/speaker-untested-light.png` });

    await card.getByRole('button', { name: 'Play test tone' }).click();
    await card.getByText('Did you hear it?').waitFor();
    expect(await drawerButtons(card)).toEqual(['Play again', 'Yes', 'No']);
    await page.screenshot({ path: `${SHOTS}/speaker-question-light.png` });

    await card.getByRole('button', { name: 'Yes' }).click();
    await card.getByText('All set').waitFor();
    expect(await card.getAttribute('data-state')).toBe('pass');
    expect(await card.locator('.card-value').textContent()).toBe('You heard it. Speakers are good.');
    expect(await drawerButtons(card)).toEqual(['Play again']);
    expect(await card.getAttribute('data-expanded')).toBe('');
    await page.screenshot({ path: `${SHOTS}/speaker-pass-light.png` });

    // A fresh mount is a new run.
    card = await openSpeaker(page);
    expect(await card.getAttribute('data-state')).toBe('untested');
    await card.getByRole('button', { name: 'Play test tone' }).click();
    await card.getByRole('button', { name: 'No' }).click();
    await card.getByRole('button', { name: 'Play again' }).click();
    await card.getByRole('button', { name: 'Play again' }).click();
    expect(await card.getAttribute('data-state')).toBe('fail');
    expect(await card.locator('.card-value').textContent()).toBe(
      'No sound? Check the output device and volume.',
    );
    expect(await drawerButtons(card)).toEqual(['Play again']);
    expect(await card.getByText(/Did you hear it\?|All set/).count()).toBe(0);
  });

  it('starts over when another output device is chosen', async () => {
    const page = await launch();
    const card = await openSpeaker(page);
    const select = card.getByRole('combobox', { name: 'Output device' });
    await select.waitFor();
    await card.getByRole('button', { name: 'Play test tone' }).click();
    await card.getByText('Did you hear it?').waitFor();
    await page.waitForTimeout(400);
    await page.screenshot({ path: `${SHOTS}/speaker-question-dark.png` });
    await card.getByRole('button', { name: 'Yes' }).click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: `${SHOTS}/speaker-pass-dark.png` });

    await unfold(card);
    expect(await select.locator('option').allTextContents()).toEqual([
      'Fake Default Audio Output',
      'Fake Audio Output 1',
      'Fake Audio Output 2',
    ]);
    await select.selectOption({ label: 'Fake Audio Output 2' });
    await expect.poll(() => card.getAttribute('data-state')).toBe('untested');
    // The new verdict ("almost") points at the first untested check, the
    // microphone, which may fold this card: open it again.
    await page.waitForTimeout(300);
    await unfold(card);
    await card.getByRole('button', { name: 'Play test tone' }).waitFor();
    expect(await drawerButtons(card)).toEqual(['Play test tone']);
    expect(await card.getByText(/Did you hear it\?|All set/).count()).toBe(0);
    const chosen = await select.inputValue();
    await expect
      .poll(async () =>
        (await recordedCalls(page)).some(
          (c) => c.cmd === 'store:set' && JSON.stringify(c.args).includes(chosen),
        ),
      )
      .toBe(true);
  });
});
