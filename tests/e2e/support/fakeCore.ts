// A stand-in for the native core, installed before the page loads. It
// mimics WebKit's script message handler with reply (a promise that
// resolves with the answer or rejects with an Error carrying the text) and
// records every call, so tests can look at what the page asked for.

import type { Page } from 'playwright-core';

/** An answer for one command: a value, or a rejection with `error` as text. */
export type FakeAnswer = { value: unknown; delayMs?: number } | { error: string; delayMs?: number };

export interface FakeCoreOptions {
  /** Answers by command name; commands not listed answer like an idle machine. */
  answers?: Record<string, FakeAnswer>;
  /** Key-value store files present at start, by path: `{ 'settings.json': { settings: {...} } }`. */
  files?: Record<string, Record<string, unknown>>;
}

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

interface FakeCoreState {
  calls: RecordedCall[];
  answers: Record<string, FakeAnswer>;
}

declare global {
  interface Window {
    __fakeCore?: FakeCoreState;
  }
}

/** Runs inside the page, before any of its scripts. */
function installFakeCore({
  answers,
  files,
}: {
  answers: Record<string, FakeAnswer>;
  files: Record<string, Record<string, unknown>>;
}): void {
  const state: FakeCoreState = { calls: [], answers };
  window.__fakeCore = state;
  const store = new Map<string, Map<string, unknown>>(
    Object.entries(files).map(([path, data]) => [path, new Map(Object.entries(data))]),
  );
  const shell = (cmd: string, args: Record<string, unknown>): unknown => {
    const path = String(args.path ?? '');
    const kv = store.get(path) ?? new Map<string, unknown>();
    store.set(path, kv);
    switch (cmd) {
      case 'store:get':
        return { exists: kv.has(String(args.key)), value: kv.get(String(args.key)) ?? null };
      case 'store:set':
        kv.set(String(args.key), args.value);
        return null;
      case 'store:has':
        return kv.has(String(args.key));
      case 'store:delete':
        return kv.delete(String(args.key));
      case 'store:keys':
        return [...kv.keys()];
      case 'window:is_visible':
        return true;
      case 'camera_in_use':
      case 'autostart_enabled':
        return false;
      case 'active_network':
        return { kind: 'ethernet', label: 'Ethernet' };
      default:
        return null;
    }
  };
  const postMessage = (message: { cmd: string; args?: Record<string, unknown> }): Promise<unknown> => {
    const args = message.args ?? {};
    state.calls.push({ cmd: message.cmd, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
    const answer = state.answers[message.cmd];
    const delay = answer?.delayMs ?? 0;
    return new Promise((resolve, reject) => {
      setTimeout(() => {
        if (answer && 'error' in answer) reject(new Error(answer.error));
        else if (answer) resolve(answer.value);
        else resolve(shell(message.cmd, args));
      }, delay);
    });
  };
  window.webkit = { messageHandlers: { okaylight: { postMessage } } };
}

export async function addFakeCore(page: Page, options: FakeCoreOptions = {}): Promise<void> {
  await page.addInitScript(installFakeCore, { answers: options.answers ?? {}, files: options.files ?? {} });
}

export function recordedCalls(page: Page): Promise<RecordedCall[]> {
  return page.evaluate(() => window.__fakeCore?.calls ?? []);
}

/** Sends an event the way the native core does, through the page's hub. */
export async function emitNativeEvent(page: Page, name: string, payload: unknown = null): Promise<void> {
  await page.evaluate(([n, p]) => window.__okaylight?.emit(n, p), [name, payload] as const);
}
