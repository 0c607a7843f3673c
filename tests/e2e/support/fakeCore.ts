// The native core for end-to-end tests, installed before the page loads: the
// page's stand-in core (ui/bridge/standInCore.ts) behind WebKit's script
// message handler with reply (a promise that resolves with the answer or
// rejects with an Error carrying the text). It records every call, so tests
// can look at what the page asked for, and answers a command listed in
// `answers` as scripted instead. `standIn` sets what the stand-in's machine
// has: upcoming calls, players playing.

import type { Page } from 'playwright-core';
import type { Call } from '../../../ui/bridge/nativeBridge';
import { createStandInCore, type StoreFiles } from '../../../ui/bridge/standInCore';

/** An answer for one command: a value, or a rejection with `error` as text. */
export type FakeAnswer = { value: unknown; delayMs?: number } | { error: string; delayMs?: number };

export interface FakeCoreOptions {
  /** Answers by command name; the stand-in core answers the others. */
  answers?: Record<string, FakeAnswer>;
  /** Key-value store files present at start, by path: `{ 'settings.json': { settings: {...} } }`. */
  files?: StoreFiles;
  standIn?: StandInMachine;
}

/** What the stand-in core's machine has at start. */
export interface StandInMachine {
  calls?: Call[];
  playing?: number;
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

/** Runs inside the page, before any of its scripts, over the stand-in core made there. */
function installFakeCore(
  createCore: typeof createStandInCore,
  {
    answers,
    files,
    standIn,
  }: { answers: Record<string, FakeAnswer>; files: StoreFiles; standIn: StandInMachine },
): void {
  const state: FakeCoreState = { calls: [], answers };
  window.__fakeCore = state;
  const core = createCore(files);
  core.calls = standIn.calls ?? [];
  core.playing = standIn.playing ?? 0;
  const postMessage = (message: { cmd: string; args?: Record<string, unknown> }): Promise<unknown> => {
    const args = JSON.parse(JSON.stringify(message.args ?? {})) as Record<string, unknown>;
    state.calls.push({ cmd: message.cmd, args });
    const answer = state.answers[message.cmd];
    const delay = answer?.delayMs ?? 0;
    return new Promise((resolve, reject) => {
      setTimeout(() => {
        if (answer && 'error' in answer) reject(new Error(answer.error));
        else if (answer) resolve(answer.value);
        else {
          try {
            resolve(core.answer(message.cmd, args));
          } catch (refusal) {
            reject(refusal);
          }
        }
      }, delay);
    });
  };
  window.webkit = { messageHandlers: { okaylight: { postMessage } } };
}

export async function addFakeCore(page: Page, options: FakeCoreOptions = {}): Promise<void> {
  // Both functions travel as source text: the browser knows nothing of this module's imports.
  const settings = {
    answers: options.answers ?? {},
    files: options.files ?? {},
    standIn: options.standIn ?? {},
  };
  await page.addInitScript({
    content: `(${installFakeCore.toString()})(${createStandInCore.toString()}, ${JSON.stringify(settings)});`,
  });
}

export function recordedCalls(page: Page): Promise<RecordedCall[]> {
  return page.evaluate(() => window.__fakeCore?.calls ?? []);
}

/** Sends an event the way the native core does, through the page's hub. */
export async function emitNativeEvent(page: Page, name: string, payload: unknown = null): Promise<void> {
  await page.evaluate(([n, p]) => window.__okaylight?.emit(n, p), [name, payload] as const);
}
