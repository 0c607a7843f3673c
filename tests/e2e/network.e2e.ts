// The network check on the real page, with its two endpoints answered by
// request interception after controlled delays.

import type { Page, Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type Launched } from './support/browser';
import { onboardedSettings } from './support/dist';
import { addFakeCore } from './support/fakeCore';
import { buildPage } from './support/page';
import { serveDirectory, type StaticServer } from './support/server';

const SHOTS = '/tmp/okaylight-shots';
const PING = /\/generate_204(\?|$)/;
const TRACE = /\/cdn-cgi\/trace(\?|$)/;

let server: StaticServer;
let browser: Launched | undefined;

beforeAll(async () => {
  server = await serveDirectory(await buildPage());
});
afterAll(async () => {
  await server.close();
});
afterEach(async () => {
  await browser?.close();
  browser = undefined;
});

type Reply = { delayMs: number } | 'fail';

/**
 * Answers the two endpoints from a script, in request order, and records
 * every address the page asked for. Requests beyond the script fail.
 */
async function scriptEndpoints(page: Page, replies: Reply[]): Promise<string[]> {
  const seen: string[] = [];
  const handle = async (route: Route) => {
    const reply = replies[seen.length] ?? 'fail';
    seen.push(route.request().url());
    if (reply === 'fail') return route.abort('failed');
    await new Promise((resolve) => setTimeout(resolve, reply.delayMs));
    return route.fulfill({ status: 204, body: '' }).catch(() => undefined); // the page may have given up
  };
  await page.route(PING, handle);
  await page.route(TRACE, handle);
  return seen;
}

async function openPage(replies: Reply[], theme: 'dark' | 'light' = 'dark') {
  browser = await launchChromium({ colorScheme: theme });
  const { page } = browser;
  await addFakeCore(page, {
    files: onboardedSettings({ theme }),
    answers: { active_network: { value: { kind: 'wifi', label: 'Wi-Fi' } } },
  });
  const seen = await scriptEndpoints(page, replies);
  await page.goto(`${server.url}/index.html`);
  await card(page).waitFor();
  // The window's first key press re-runs the noise check, and every settled
  // verdict may open a card of the window's choosing: both are let happen
  // before the test starts using the network card's drawer.
  await page.keyboard.press('Shift');
  await page.locator('.pf-status').filter({ hasNotText: 'Checking the room' }).waitFor({ timeout: 20_000 });
  return { page, seen };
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
  it('calls failing requests stalled, then passes a quick, steady link on re-check', async () => {
    // The first run shares the page's busy start with the other checks, so
    // the steady link is timed on the re-check, with the page at rest.
    const steady: Reply[] = [{ delayMs: 40 }, { delayMs: 50 }, { delayMs: 60 }, { delayMs: 70 }];
    const { page, seen } = await openPage(['fail', 'fail', 'fail', 'fail', ...steady]);
    expect(await settled(page)).toMatchObject({
      state: 'warn',
      value: 'Connected, but the test pings stalled. Could be a weak link.',
      lit: 3,
      expandable: true,
    });
    expect(seen).toHaveLength(4);

    await (await openDrawer(page)).click();
    await expect.poll(() => seen.length).toBeGreaterThan(4); // the new run is under way
    const shown = await settled(page);
    expect(shown).toMatchObject({ state: 'pass', lit: 4, warnBars: 0, expandable: false });
    expect(shown.value).toMatch(/^Wi-Fi · \d+ ms · solid$/);
    expect(seen.map((url) => (PING.test(url) ? 'ping' : 'trace'))).toEqual([
      ...['ping', 'trace', 'ping', 'trace'],
      ...['ping', 'trace', 'ping', 'trace'],
    ]);
    expect(new Set(seen).size).toBe(8);
    for (const url of seen) expect(url).toMatch(/\?_=\d+(\.\d+)?$/);
    await page.screenshot({ path: `${SHOTS}/network-pass-dark.png` });
  });

  it('warns about a jumpy link and re-checks from its drawer', async () => {
    const slowThenFast: Reply[] = [{ delayMs: 100 }, { delayMs: 400 }, { delayMs: 100 }, { delayMs: 400 }];
    const { page, seen } = await openPage([...slowThenFast, ...Array<Reply>(4).fill({ delayMs: 40 })], 'light');
    const shown = await settled(page);
    expect(shown).toMatchObject({ state: 'warn', lit: 3, warnBars: 1, expandable: true });
    expect(shown.value).toMatch(/^Wi-Fi · \d+ ms · \d+ ms jitter, a little jumpy$/);
    const [latency, jitter] = (shown.value ?? '').match(/\d+/g)!.map(Number);
    expect(latency).toBeGreaterThanOrEqual(250);
    expect(jitter).toBeGreaterThan(100);

    const recheck = await openDrawer(page);
    await page.waitForTimeout(400); // the drawer's opening, for the picture
    await page.screenshot({ path: `${SHOTS}/network-warn-light.png` });
    await recheck.click();
    await expect.poll(() => seen.length).toBeGreaterThan(4);
    expect(await settled(page)).toMatchObject({ state: 'pass', lit: 4 });
  });

  it('says offline, without a request, once the browser has lost its link', async () => {
    const { page, seen } = await openPage(['fail', 'fail', 'fail', 'fail'], 'light');
    expect(await settled(page)).toMatchObject({ state: 'warn' });
    const recheck = await openDrawer(page);

    // Offline emulation cuts off the local page server too, so the page is
    // loaded first and the link dropped before the re-check.
    await browser!.context.setOffline(true);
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
