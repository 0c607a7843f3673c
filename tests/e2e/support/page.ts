// Builds the real page (ui/ with its own Vite config) into a temp folder,
// once per test process, so end-to-end tests run the production bundle
// without touching ui/dist.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '../../../ui');

let built: Promise<string> | undefined;

export function buildPage(): Promise<string> {
  built ??= (async () => {
    const outDir = mkdtempSync(join(tmpdir(), 'okaylight-page-'));
    await build({
      root: UI,
      configFile: join(UI, 'vite.config.ts'),
      logLevel: 'warn',
      mode: 'production',
      build: { outDir, emptyOutDir: true },
    });
    return outDir;
  })();
  return built;
}
