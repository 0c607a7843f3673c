// The page served for one test file, and the browser each of its tests
// opens, closed after the test whether it passed or not.
//
//   const served = servedPage();
//   it('…', async () => {
//     const { page } = served.keep(await launchChromium());
//     await page.goto(`${served.url}/index.html`);
//   });

import { afterAll, afterEach, beforeAll } from 'vitest';
import type { Launched } from './browser';
import { buildPage } from './page';
import { serveDirectory, type StaticServer } from './server';

export interface ServedPage {
  /** Where the page is served; known once the file's tests start. */
  readonly url: string;
  /** The browser the running test opened, if any. */
  readonly browser: Launched | undefined;
  /** Closes `launched` after the running test; hands it back. */
  keep(launched: Launched): Launched;
}

const buildAndServe = async (): Promise<StaticServer> => serveDirectory(await buildPage());

/** Registers the file's set-up: `serve` (by default: build the page afresh, then serve it) and the browser clean-up. */
export function servedPage(serve: () => Promise<StaticServer> = buildAndServe): ServedPage {
  let server: StaticServer | undefined;
  let browser: Launched | undefined;

  beforeAll(async () => {
    server = await serve();
  });
  afterAll(async () => {
    await server?.close();
  });
  afterEach(async () => {
    await browser?.close();
    browser = undefined;
  });

  return {
    get url() {
      if (!server) throw new Error('the page is served only once the tests start');
      return server.url;
    },
    get browser() {
      return browser;
    },
    keep(launched) {
      browser = launched;
      return launched;
    },
  };
}
