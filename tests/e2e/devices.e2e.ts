// The camera, microphone and noise checks on the real page, in Chromium
// with fake devices fed from generated stills and sounds.

import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './support/browser';
import { seriousViolations } from './support/axe';
import { addFakeCore, recordedCalls } from './support/fakeCore';
import { mediaFiles, type Sound, type Still } from './support/fixtures';
import { onboardedSettings, serveDist } from './support/dist';
import { servedPage } from './support/servedPage';

const SHOTS = '/tmp/okaylight-shots';

const served = servedPage(serveDist);
let fixtures: string;

beforeAll(() => {
  fixtures = mkdtempSync(join(tmpdir(), 'okaylight-media-'));
  mkdirSync(SHOTS, { recursive: true });
});
afterAll(() => {
  rmSync(fixtures, { recursive: true, force: true });
});

interface Setup {
  still: Still;
  sound: Sound;
  cameraInUse?: boolean;
  deny?: boolean;
  theme?: 'dark' | 'light';
  reducedMotion?: boolean;
}

async function openPage(setup: Setup): Promise<Page> {
  const { still, sound, cameraInUse = false, deny = false, theme = 'dark', reducedMotion = false } = setup;
  const { page } = served.keep(
    await launchChromium({
      media: mediaFiles(fixtures, still, sound),
      denyMedia: deny,
      colorScheme: theme,
      reducedMotion: reducedMotion ? 'reduce' : 'no-preference',
    }),
  );
  await addFakeCore(page, {
    files: onboardedSettings({ theme }),
    answers: { camera_in_use: { value: cameraInUse } },
  });
  await page.addInitScript(recordCameraStates);
  await page.goto(`${served.url}/index.html`);
  return page;
}

declare global {
  interface Window {
    __cameraStates?: string[];
    __verdicts?: string[];
  }
}

/** Runs in the page: every state the camera card shows, in order. */
function recordCameraStates(): void {
  const states: string[] = [];
  window.__cameraStates = states;
  new MutationObserver(() => {
    const state = document.querySelector('.card[data-card="camera"]')?.getAttribute('data-state');
    if (state && states.at(-1) !== state) states.push(state);
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-state'] });
}

const cameraStates = (page: Page) => page.evaluate(() => window.__cameraStates ?? []);

const card = (page: Page, id: string) => page.locator(`.card[data-card="${id}"]`);

/** Waits until the card shows `detail`, then returns its state. */
async function settlesOn(page: Page, id: string, detail: string): Promise<string | null> {
  await card(page, id).locator('.card-value', { hasText: detail }).waitFor({ timeout: 15_000 });
  return card(page, id).getAttribute('data-state');
}

async function noiseLevel(page: Page): Promise<number> {
  const text = await card(page, 'noise').locator('.noise-level').textContent();
  expect(text).toMatch(/^-?\d+ dB$/);
  return Number(text?.replace(' dB', ''));
}

async function openCard(page: Page, id: string) {
  const row = card(page, id).locator('.card-row');
  if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click();
  await expect.poll(() => row.getAttribute('aria-expanded')).toBe('true');
}

async function runMicTest(page: Page) {
  // A verdict settling at the moment of the click can fold the card under
  // it (a known race on a loaded machine): the user would click again.
  for (let attempt = 1; ; attempt += 1) {
    await openCard(page, 'mic');
    await card(page, 'mic').getByRole('button', { name: 'Say something', exact: true }).click();
    const listening = card(page, 'mic').getByRole('button', { name: /^Listening… \ds$/ });
    try {
      await listening.waitFor({ timeout: attempt < 3 ? 8000 : 30000 });
      break;
    } catch (error) {
      if (attempt >= 3) throw error;
    }
  }
  await expect(card(page, 'mic').locator('.mic-bar').count()).resolves.toBe(16);
}

async function runMicTestExpectingFailure(page: Page) {
  await openCard(page, 'mic');
  await card(page, 'mic').getByRole('button', { name: 'Say something', exact: true }).click();
}

describe('camera, microphone and noise checks', () => {
  it('a black picture asks about the lens; a quiet room is quiet, and the mic test warns', async () => {
    const page = await openPage({ still: 'black', sound: 'quiet' });
    expect(await settlesOn(page, 'camera', "Can't see a thing. Is the lens covered?")).toBe('warn');
    expect(await cameraStates(page)).not.toContain('pass'); // not even for a moment on the way
    expect(await settlesOn(page, 'noise', 'Nice and quiet in here.')).toBe('pass');
    expect(await noiseLevel(page)).toBeLessThanOrEqual(-55);
    await openCard(page, 'camera');
    await card(page, 'camera').getByText('Lens covered?', { exact: true }).waitFor();

    await runMicTest(page);
    expect(
      await settlesOn(page, 'mic', 'We barely caught that. Is the mic muted, or try another input?'),
    ).toBe('warn');
    await card(page, 'mic').getByRole('button', { name: 'Say something', exact: true }).waitFor();
    // The end of the test gives the room a fresh listen.
    await card(page, 'noise').locator('.card-value', { hasText: 'Listening to the room…' }).waitFor();
    expect(await settlesOn(page, 'noise', 'Nice and quiet in here.')).toBe('pass');
  });

  it('a dim picture says so; loud noise warns with its level', async () => {
    const page = await openPage({ still: 'dim', sound: 'noise' });
    expect(await settlesOn(page, 'camera', 'A bit dim in here. Face a window if you can.')).toBe('warn');
    expect(await settlesOn(page, 'noise', "It's noisy in here. Others may pick it up.")).toBe('warn');
    expect(await noiseLevel(page)).toBeGreaterThan(-45);
    await page.screenshot({ path: `${SHOTS}/devices-dim-noise-dark.png` });
  });

  it('closing the open camera card keeps every verdict and the camera judging', async () => {
    const page = await openPage({ still: 'dim', sound: 'quiet' });
    await page.locator('.app[data-app="notes"]').waitFor({ timeout: 15_000 });
    expect(await settlesOn(page, 'noise', 'Nice and quiet in here.')).toBe('pass');
    const camera = card(page, 'camera');
    await camera.and(page.locator('[data-expanded]')).waitFor();
    await page.evaluate(() => {
      const verdicts: string[] = [];
      window.__verdicts = verdicts;
      const app = document.querySelector('.app')!;
      new MutationObserver(() => verdicts.push(app.getAttribute('data-app') ?? '')).observe(app, {
        attributes: true,
        attributeFilter: ['data-app'],
      });
    });

    // The first click on the page, as a user closing the card makes it.
    await camera.locator('.card-row').click();
    await expect.poll(() => camera.locator('.card-row').getAttribute('aria-expanded')).toBe('false');
    await page.waitForTimeout(3000);
    expect(await page.evaluate(() => window.__verdicts)).toEqual([]);
    expect(await cameraStates(page)).toEqual(['idle', 'checking', 'warn']);
    expect(await camera.locator('.card-value').textContent()).toBe(
      'A bit dim in here. Face a window if you can.',
    );
    // The sampling reads the hidden preview: it still plays new frames.
    const frameTime = () => camera.locator('video').evaluate((v: HTMLVideoElement) => v.currentTime);
    const before = await frameTime();
    await expect.poll(frameTime).toBeGreaterThan(before);
  });

  it.each(['dark', 'light'] as const)(
    'a bright picture looks good and speech passes the mic test (%s)',
    async (theme) => {
      const page = await openPage({ still: 'bright', sound: 'speech', theme });
      expect(await settlesOn(page, 'camera', "You're in frame and looking good.")).toBe('pass');
      await openCard(page, 'camera');
      await card(page, 'camera').getByText('Live preview', { exact: true }).waitFor();
      await page.screenshot({ path: `${SHOTS}/devices-camera-${theme}.png` });

      await runMicTest(page);
      await page.waitForTimeout(1200);
      await page.screenshot({ path: `${SHOTS}/devices-mic-listening-${theme}.png` });
      expect(await settlesOn(page, 'mic', 'Heard you, loud and clear.')).toBe('pass');
      await page.screenshot({ path: `${SHOTS}/devices-mic-done-${theme}.png` });
    },
  );

  it('a steady hum with no speech is not taken for a voice', async () => {
    const page = await openPage({ still: 'bright', sound: 'hum' });
    await settlesOn(page, 'mic', 'Tap “Say something” to test your mic.');
    await runMicTest(page);
    expect(
      await settlesOn(page, 'mic', 'We barely caught that. Is the mic muted, or try another input?'),
    ).toBe('warn');
  });

  it('a bright picture while another app holds a camera warns about it', async () => {
    const page = await openPage({ still: 'bright', sound: 'quiet', cameraInUse: true });
    expect(
      await settlesOn(
        page,
        'camera',
        "You look good. Another app's using the camera too, which can soften the picture.",
      ),
    ).toBe('warn');
    expect((await recordedCalls(page)).filter((c) => c.cmd === 'camera_in_use').length).toBeGreaterThan(0);
  });

  it('without a sound system the audio checks say so and the verdict is not ready', async () => {
    const { page } = served.keep(await launchChromium({ media: mediaFiles(fixtures, 'bright', 'quiet') }));
    await addFakeCore(page, { files: onboardedSettings() });
    // What the page meets when no sound server runs: no capture device, and
    // an audio context that the engine cannot start.
    await page.addInitScript(() => {
      const devices = navigator.mediaDevices;
      const real = devices.getUserMedia.bind(devices);
      devices.getUserMedia = (constraints) =>
        constraints?.audio
          ? Promise.reject(new DOMException('no device', 'NotFoundError'))
          : real(constraints);
      Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' });
      AudioContext.prototype.resume = () =>
        Promise.reject(new DOMException('Failed to start the audio device', 'InvalidStateError'));
    });
    await page.goto(`${served.url}/index.html`);
    expect(
      await settlesOn(page, 'speaker', 'No sound output to play through. Is the sound system running?'),
    ).toBe('fail');
    expect(await settlesOn(page, 'noise', 'No sound system to listen with.')).toBe('skipped');
    // A gesture cannot bring a sound system: the window's first key press
    // leaves the noise check's verdict as it is.
    await page.keyboard.press('Shift');
    await page.waitForTimeout(500);
    await expect
      .poll(() => page.locator('.pf-status').textContent(), { timeout: 15_000 })
      .toBe('Almost there');
    await runMicTestExpectingFailure(page);
    expect(await settlesOn(page, 'mic', 'No mic in sight.')).toBe('warn');
    expect(await page.locator('.pf-status').textContent()).toBe('Almost there');
    expect((await recordedCalls(page)).filter((c) => c.cmd === 'set_tray_state').at(-1)?.args).toEqual({
      state: 'not-ready',
    });
  });

  it('refused access asks for permission and leaves the noise check out', async () => {
    const page = await openPage({ still: 'bright', sound: 'quiet', deny: true });
    expect(await settlesOn(page, 'camera', "Camera's blocked. Flip it on to see yourself.")).toBe(
      'needs-permission',
    );
    expect(await settlesOn(page, 'mic', "Mic's blocked. Switch it on so we can hear you.")).toBe(
      'needs-permission',
    );
    expect(await settlesOn(page, 'noise', 'Needs mic access.')).toBe('skipped');

    await openCard(page, 'camera');
    await card(page, 'camera').getByText("Turn on camera access and you'll see yourself here.").waitFor();
    await card(page, 'camera').getByRole('button', { name: 'Open Settings' }).click();
    await expect
      .poll(async () =>
        (await recordedCalls(page)).filter((c) => c.cmd === 'open_privacy_settings').map((c) => c.args),
      )
      .toEqual([{ pane: 'camera' }]);
    await page.screenshot({ path: `${SHOTS}/devices-denied-dark.png` });
    expect(await seriousViolations(page)).toEqual([]);
  });

  it('with reduced motion, cards appear at once and drawers open without a transition', async () => {
    const page = await openPage({ still: 'bright', sound: 'quiet', reducedMotion: true });
    await card(page, 'noise').waitFor();
    const timing = await page.evaluate(() => {
      const noise = getComputedStyle(document.querySelector('.card[data-card="noise"]')!);
      const drawer = getComputedStyle(document.querySelector('.card[data-card="camera"] .card-drawer')!);
      return [noise.animationDuration, noise.animationDelay, drawer.transitionDuration];
    });
    expect(timing.map((t) => parseFloat(t))).toEqual([0.00001, 0, 0.00001]);
  });
});
