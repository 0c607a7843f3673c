// The network check on the real page, with its two endpoints answered by
// request interception after controlled delays.

import type { Page, Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { launchChromium } from './support/browser';
import { onboardedSettings } from './support/dist';
import { addFakeCore } from './support/fakeCore';
import { servedPage } from './support/servedPage';

const SHOTS = '/tmp/okaylight-shots';
const PING = /\/generate_204(\?|$)/;
const TRACE = /\/cdn-cgi\/trace(\?|$)/;

const served = servedPage();

type Reply = { delayMs: number } | 'fail';

/** The unmeasured warm-up request of each endpoint, answered first. */
const warmUp = (delayMs: number): Reply[] => [{ delayMs }, { delayMs }];

interface Endpoints {
  /** Every address the page asked for, in order. */
  readonly seen: string[];
  /** Answers the next requests from this script, in order; requests past its end fail. */
  script(replies: Reply[]): void;
}

/** Answers both endpoints, after the scripted delays, and records every address. */
async function interceptEndpoints(page: Page, replies: Reply[]): Promise<Endpoints> {
  const seen: string[] = [];
  let script = replies;
  let next = 0;
  const handle = async (route: Route) => {
    seen.push(route.request().url());
    const reply = script[next++] ?? 'fail';
    if (reply === 'fail') return route.abort('failed');
    await new Promise((resolve) => setTimeout(resolve, reply.delayMs));
    return route.fulfill({ status: 204, body: '' }).catch(() => undefined); // the page may have given up
  };
  await page.route(PING, handle);
  await page.route(TRACE, handle);
  return {
    seen,
    script(replies) {
      script = replies;
      next = 0;
    },
  };
}

async function openPage(replies: Reply[], theme: 'dark' | 'light' = 'dark') {
  const { page } = served.keep(await launchChromium({ colorScheme: theme }));
  await addFakeCore(page, {
    files: onboardedSettings({ theme }),
    answers: { active_network: { value: { kind: 'wifi', label: 'Wi-Fi' } } },
  });
  const endpoints = await interceptEndpoints(page, replies);
  await page.goto(`${served.url}/index.html`);
  await card(page).waitFor();
  // The engine holds the noise check until the window's first gesture, and every settled
  // verdict may open a card of the window's choosing: both are let happen
  // before the test starts using the network card's drawer.
  await page.keyboard.press('Shift');
  await page.locator('.pf-status').filter({ hasNotText: 'Checking the room' }).waitFor({ timeout: 20_000 });
  await page.locator('.takeover').waitFor({ state: 'hidden' }); // a celebration, if the verdict earned one
  return { page, endpoints };
}

const card = (page: Page) => page.locator('.card[data-card="network"]');

async function settled(page: Page) {
  await card(page).locator('.pill').filter({ hasNotText: 'Checking' }).waitFor({ timeout: 10_000 });
  return {
    state: await card(page).getAttribute('data-state'),
    value: await card(page).locator('.card-value').textContent(),
    lit: await card(page).locator('.netbar.lit').count(),
    warnBars: await card(page).locator('.netbars.warn').count(),
    expandable: (await card(page).getAttribute('data-expandable')) !== null,
  };
}

async function openDrawer(page: Page) {
  const row = card(page).locator('.card-row');
  if ((await row.getAttribute('aria-expanded')) !== 'true') await row.click();
  await expect.poll(() => row.getAttribute('aria-expanded')).toBe('true');
  const recheck = card(page).getByRole('button', { name: 'Re-check' });
  await recheck.waitFor({ state: 'visible' });
  return recheck;
}

describe('network check', () => {
  // Timed on the wall clock of a shared machine: one stray delay of a few
  // hundred milliseconds turns a steady link jumpy, so it gets a second go.
  it('calls failing requests stalled, then passes a quick, steady link on re-check', {
    retry: 2,
  }, async () => {
    // The first run shares the page's busy start with the other checks, so
    // the steady link is timed on the re-check, with the page at rest.
    const { page, endpoints } = await openPage([]);
    const { seen } = endpoints;
    expect(await settled(page)).toMatchObject({
      state: 'warn',
      value: 'Connected, but the test pings stalled. Could be a weak link.',
      lit: 3,
      expandable: true,
    });
    expect(seen).toHaveLength(6); // both warm-ups, then four measured requests

    endpoints.script([...warmUp(40), { delayMs: 40 }, { delayMs: 50 }, { delayMs: 60 }, { delayMs: 70 }]);
    await (await openDrawer(page)).click();
    await expect.poll(() => seen.length).toBeGreaterThan(6); // the new run is under way
    const shown = await settled(page);
    expect(shown).toMatchObject({ state: 'pass', lit: 4, warnBars: 0, expandable: false });
    expect(shown.value).toMatch(/^Wi-Fi · \d+ ms · solid$/);
    const run = ['ping', 'trace', 'ping', 'trace', 'ping', 'trace'];
    expect(seen.map((url) => (PING.test(url) ? 'ping' : 'trace'))).toEqual([...run, ...run]);
    expect(new Set(seen).size).toBe(12);
    for (const url of seen) expect(url).toMatch(/\?_=\d+(\.\d+)?$/);
    await page.screenshot({ path: `${SHOTS}/network-pass-dark.png` });
  });

  it('reads a steady link with slow connection set-up as solid', { retry: 2 }, async () => {
    // Each endpoint's first request pays 160 ms of name lookup and handshakes on top of an 80 ms round trip.
    const { page, endpoints } = await openPage([]);
    endpoints.script([...warmUp(240), ...Array<Reply>(4).fill({ delayMs: 80 })]);
    await (await openDrawer(page)).click();
    await expect.poll(() => endpoints.seen.length).toBeGreaterThan(6);
    const shown = await settled(page);
    expect(shown.value).toMatch(/^Wi-Fi · \d+ ms · solid$/);
    const [latency] = (shown.value ?? '').match(/\d+/g)!.map(Number);
    expect(latency).toBeLessThan(150);
  });

  it('warns about a jumpy link and re-checks from its drawer', async () => {
    const jumpy: Reply[] = [
      ...warmUp(100),
      { delayMs: 100 },
      { delayMs: 400 },
      { delayMs: 100 },
      { delayMs: 400 },
    ];
    const { page, endpoints } = await openPage(jumpy, 'light');
    const shown = await settled(page);
    expect(shown).toMatchObject({ state: 'warn', lit: 3, warnBars: 1, expandable: true });
    expect(shown.value).toMatch(/^Wi-Fi · \d+ ms · \d+ ms jitter, a little jumpy$/);
    const [latency, jitter] = (shown.value ?? '').match(/\d+/g)!.map(Number);
    expect(latency).toBeGreaterThanOrEqual(250);
    expect(jitter).toBeGreaterThan(100);

    const recheck = await openDrawer(page);
    await page.waitForTimeout(400); // the drawer's opening, for the picture
    await page.screenshot({ path: `${SHOTS}/network-warn-light.png` });
    const before = endpoints.seen.length;
    endpoints.script([]);
    await recheck.click();
    await expect.poll(() => endpoints.seen.length).toBeGreaterThan(before);
    expect(await settled(page)).toMatchObject({
      state: 'warn',
      value: 'Connected, but the test pings stalled. Could be a weak link.',
    });
  });

  it('says offline, without a request, once the browser has lost its link', async () => {
    const { page, endpoints } = await openPage([], 'light');
    const { seen } = endpoints;
    expect(await settled(page)).toMatchObject({ state: 'warn' });
    const recheck = await openDrawer(page);

    // Offline emulation cuts off the local page server too, so the page is
    // loaded first and the link dropped before the re-check.
    await served.browser!.context.setOffline(true);
    seen.length = 0;
    await recheck.click();
    await card(page).locator('.pill', { hasText: 'Fix' }).waitFor();
    expect(await settled(page)).toMatchObject({ state: 'fail', value: 'Offline. No signal here.', lit: 1 });
    expect(seen).toEqual([]);
    await openDrawer(page);
    await page.waitForTimeout(400);
    await page.screenshot({ path: `${SHOTS}/network-offline-light.png` });
  });
});
