// The native core while the page runs under `vite dev` in a plain browser:
// the stand-in core, with its store files kept in localStorage, addresses
// opened in a new tab and every call logged. Loaded only through a dynamic
// import behind `import.meta.env.DEV`, so production builds never contain it.
// Trigger the native events from the console: window.__okaylight.emit('run-preflight', null)

import { createStandInCore, type StoreFiles } from './standInCore';
import type { Transport } from './wire';

const STORAGE_PREFIX = 'okaylight-dev:';

function storedFiles(): StoreFiles {
  const files: Record<string, Record<string, unknown>> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (!key?.startsWith(STORAGE_PREFIX)) continue;
    try {
      const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? '{}');
      if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) {
        files[key.slice(STORAGE_PREFIX.length)] = parsed as Record<string, unknown>;
      }
    } catch {
      // An unreadable file starts empty, as the real store does.
    }
  }
  return files;
}

export function createDevTransport(): Transport {
  const core = createStandInCore(storedFiles());
  return async ({ cmd, args }) => {
    console.info('[dev core]', cmd, args);
    if (cmd === 'open_privacy_settings') throw new Error('Privacy settings are not available in the browser');
    const answer = core.answer(cmd, args);
    if (cmd === 'open_external_url') window.open(String(args.url), '_blank', 'noopener');
    if (cmd === 'store:save') {
      const path = String(args.path);
      localStorage.setItem(STORAGE_PREFIX + path, JSON.stringify(core.files.get(path), null, 2));
    }
    return answer;
  };
}
