// Stand-in for the native core while the page runs under `vite dev` in a plain
// browser: commands answer like a quiet machine, the key-value store lives in
// localStorage. Loaded only through a dynamic import behind
// `import.meta.env.DEV`, so production builds never contain it.
// Trigger the native events from the console: window.__okaylight.emit('run-preflight', null)

import type { NativeMessage, Transport } from './wire';

const STORAGE_PREFIX = 'okaylight-dev:';

function readFile(path: string): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(STORAGE_PREFIX + path) ?? '{}');
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

export function createDevTransport(emit: (name: string, payload: unknown) => void): Transport {
  const stores = new Map<string, Record<string, unknown>>();
  let shortcut: string | null = null;
  let autostart = false;

  const storeOf = (args: NativeMessage['args']): [string, Record<string, unknown>] => {
    const path = String(args.path);
    const data = stores.get(path);
    if (!data) throw new Error(`store "${path}" is not loaded`);
    return [path, data];
  };

  const answer = ({ cmd, args }: NativeMessage): unknown => {
    switch (cmd) {
      case 'set_tray_state':
        console.info('[dev core] tray state', args.state);
        return null;
      case 'set_global_shortcut':
        shortcut = typeof args.accelerator === 'string' ? args.accelerator : null;
        console.info('[dev core] global shortcut', shortcut);
        return null;
      case 'camera_in_use':
        return false;
      case 'active_network':
        return { kind: 'wifi', label: 'Wi-Fi' };
      case 'autostart_enabled':
        return autostart;
      case 'set_autostart':
        autostart = args.enabled === true;
        return null;
      case 'open_privacy_settings':
        throw new Error('Privacy settings are not available in the browser');
      case 'open_external_url':
        window.open(String(args.url), '_blank', 'noopener');
        return null;
      case 'window:show':
      case 'window:hide':
      case 'window:set_focus':
      case 'window:start_dragging':
      case 'window:prerendered':
        return null;
      case 'window:prerender':
        return false;
      case 'window:is_visible':
        return document.visibilityState === 'visible';
      case 'store:load': {
        const path = String(args.path);
        if (!stores.has(path)) stores.set(path, readFile(path));
        return null;
      }
      case 'store:get': {
        const [, data] = storeOf(args);
        const key = String(args.key);
        return key in data ? { exists: true, value: data[key] } : { exists: false, value: null };
      }
      case 'store:set': {
        const [, data] = storeOf(args);
        data[String(args.key)] = args.value;
        return null;
      }
      case 'store:save': {
        const [path, data] = storeOf(args);
        localStorage.setItem(STORAGE_PREFIX + path, JSON.stringify(data, null, 2));
        return null;
      }
      case 'event:emit':
        setTimeout(() => emit(String(args.event), args.payload ?? null), 0);
        return null;
      default:
        throw new Error(`unknown command ${cmd}`);
    }
  };

  return async (message) => answer(message);
}
