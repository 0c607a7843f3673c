// Opening the built page as the app's window would show it: 420×660,
// a fake native core, Chromium's fake camera and microphone, and the
// network check's endpoints answered at once.

import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchChromium, type Launched } from './support/browser';
import { addFakeCore, recordedCalls, type FakeAnswer, type StandInMachine } from './support/fakeCore';
import { mediaFiles, writeWav, type MediaFiles } from './support/fixtures';

export const VIEWPORT = { width: 420, height: 660 };
export const SHOTS = '/tmp/okaylight-shots';

/**
 * A lit camera, and a microphone that hears a quiet room for its first
 * 1.8 s and then speech: every capture starts at the top of the file, so
 * the noise check (which takes the median of 2.5 s) hears the quiet room
 * while the 3 s microphone test catches the speech.
 */
export function quietRoomThenSpeech(): MediaFiles {
  const dir = mkdtempSync(join(tmpdir(), 'okaylight-views-media-'));
  const { video } = mediaFiles(dir, 'bright', 'quiet');
  const speech = join(dir, 'speech.wav');
  const quiet = join(dir, 'quiet.wav');
  const audio = join(dir, 'quiet-then-speech.wav');
  writeWav(speech, 'speech');
  const room = join(dir, 'room.wav');
  writeWav(room, 'quiet');
  execFileSync('sox', [room, quiet, 'trim', '0', '1.8']);
  execFileSync('sox', [quiet, speech, audio]);
  return { video, audio };
}

/**
 * Runs in the page: the network check's two probe endpoints answer at once.
 * (Routing them through the test process, or even a timer in the page,
 * adds the busy machine's own delays, which the check rightly reports as
 * jitter.)
 */
function answerProbesQuickly(): void {
  const realFetch = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    const url = input instanceof Request ? input.url : String(input);
    if (!/\/(generate_204|cdn-cgi\/trace)(\?|$)/.test(url)) return realFetch(input, init);
    if (init?.signal?.aborted) return Promise.reject(new DOMException('aborted', 'AbortError'));
    return Promise.resolve(new Response(null, { status: 204 }));
  };
}

export interface OpenOptions {
  /** The stored settings record; none: a first start without a settings file. */
  settings?: Record<string, unknown>;
  theme?: 'dark' | 'light';
  media?: MediaFiles;
  answers?: Record<string, FakeAnswer>;
  standIn?: StandInMachine;
}

export async function openApp(baseUrl: string, options: OpenOptions = {}): Promise<Launched> {
  const launched = await launchChromium({
    colorScheme: options.theme ?? 'dark',
    viewport: VIEWPORT,
    ...(options.media ? { media: options.media } : {}),
  });
  const { page } = launched;
  const answers: Record<string, FakeAnswer> = {
    active_network: { value: { kind: 'ethernet', label: 'Ethernet' } },
    camera_in_use: { value: false },
    autostart_enabled: { value: false },
    ...options.answers,
  };
  if (options.settings) answers['store:get'] = { value: { exists: true, value: options.settings } };
  await addFakeCore(page, { answers, ...(options.standIn ? { standIn: options.standIn } : {}) });
  await page.addInitScript(answerProbesQuickly);
  await page.goto(`${baseUrl}/index.html`);
  return launched;
}

/** The settings records the page wrote to the store, in order. */
export async function writtenSettings(page: Page): Promise<Record<string, unknown>[]> {
  return (await recordedCalls(page))
    .filter((c) => c.cmd === 'store:set' && c.args.key === 'settings')
    .map((c) => c.args.value as Record<string, unknown>);
}

export async function commands(page: Page, cmd: string): Promise<Record<string, unknown>[]> {
  return (await recordedCalls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);
}

/** Lets the entrance animations finish before a screenshot. */
export async function shoot(page: Page, name: string): Promise<void> {
  await page.waitForTimeout(700);
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}
