import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../test/host';
import { SettingsPanel } from './SettingsPanel';

let native: FakeNative;
let store: AppStore;
let host: HTMLElement;

async function mount(): Promise<void> {
  renderWithStore(store, <SettingsPanel onBack={() => {}} />, host);
  // The system's launch-at-login answer arrives after the first render.
  await act(() => settle());
}

async function click(el: Element | null | undefined): Promise<void> {
  if (!(el instanceof HTMLElement)) throw new Error('nothing to click');
  await act(async () => {
    el.click();
    await settle();
  });
}

const launchSwitch = () => host.querySelector<HTMLButtonElement>('button[aria-label="Launch at login"]')!;
const stored = () =>
  (native.files.get('settings.json') as { settings?: Record<string, unknown> } | undefined)?.settings;

beforeEach(async () => {
  native = installFakeNative({
    files: { 'settings.json': { settings: { onboarded: true, autostart: true } } },
  });
  store = createAppStore(native);
  await store.getState().init();
  host = attachHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  detachHost(host);
  native.uninstall();
  vi.restoreAllMocks();
});

describe('SettingsPanel', () => {
  it('shows the stored launch-at-login first, then what the system says', async () => {
    let answer: (value: boolean) => void = () => {};
    native.answer('autostart_enabled', () => new Promise<boolean>((resolve) => (answer = resolve)));
    await mount();
    expect(launchSwitch().getAttribute('aria-checked')).toBe('true');
    await act(async () => {
      answer(false);
      await settle();
    });
    expect(launchSwitch().getAttribute('aria-checked')).toBe('false');
  });

  it('stores launch at login only after the system took it', async () => {
    await mount();
    expect(launchSwitch().getAttribute('aria-checked')).toBe('false');
    await click(launchSwitch());
    expect(native.callsOf('set_autostart')).toEqual([{ enabled: true }]);
    expect(launchSwitch().getAttribute('aria-checked')).toBe('true');
    expect(stored()?.autostart).toBe(true);
  });

  it.each([
    ['the system answers again', () => native.answer('autostart_enabled', false), 'false'],
    [
      'the system cannot answer either: the opposite of the request',
      () => native.reject('autostart_enabled', 'gone'),
      'false',
    ],
  ])('springs back when the system refuses — %s', async (_name, afterRefusal, expected) => {
    native.answer('autostart_enabled', false);
    await mount();
    native.reject('set_autostart', 'Could not change the login item');
    afterRefusal();
    const before = native.files.get('settings.json');
    await click(launchSwitch());
    expect(console.warn).toHaveBeenCalledWith('autostart toggle failed', 'Could not change the login item');
    expect(launchSwitch().getAttribute('aria-checked')).toBe(expected);
    expect(native.files.get('settings.json')).toEqual(before);
  });

  it('writes the theme and highlights the chosen segment', async () => {
    await mount();
    const segment = (label: string) =>
      [...host.querySelectorAll<HTMLButtonElement>('.segment')].find((b) => b.textContent === label);
    expect(segment('System')?.getAttribute('aria-pressed')).toBe('true');
    await click(segment('Dark'));
    expect(stored()?.theme).toBe('dark');
    expect(segment('Dark')?.getAttribute('aria-pressed')).toBe('true');
    expect(segment('System')?.getAttribute('aria-pressed')).toBe('false');
  });

  it('shows "System default" for a kind without devices and selects listed ones', async () => {
    act(() =>
      store.getState().setDevices(
        [],
        [
          { id: 'm1', label: 'Desk mic' },
          { id: 'm2', label: 'Headset' },
        ],
        [],
      ),
    );
    await mount();
    const rows = [...host.querySelectorAll('.set-row')].slice(0, 3);
    expect(rows.map((r) => r.querySelector('.set-none')?.textContent ?? null)).toEqual([
      'System default',
      null,
      'System default',
    ]);
    const select = rows[1]!.querySelector('select')!;
    await act(async () => {
      select.value = 'm2';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      await settle();
    });
    expect(stored()?.defaultDevices).toEqual({ mic: 'm2' });
  });

  it('registers a recorded shortcut before storing it', async () => {
    await mount();
    await click(host.querySelector('button.hotkey-button'));
    await act(async () => {
      window.dispatchEvent(
        new KeyboardEvent('keydown', {
          key: 'k',
          code: 'KeyK',
          ctrlKey: true,
          shiftKey: true,
          cancelable: true,
        }),
      );
      await settle();
    });
    expect(native.callsOf('set_global_shortcut').at(-1)).toEqual({ accelerator: 'CmdOrCtrl+Shift+K' });
    expect(stored()?.hotkey).toBe('CmdOrCtrl+Shift+K');
    expect([...host.querySelectorAll('.hotkey-cap')].map((k) => k.textContent)).toEqual([
      'Ctrl',
      'Shift',
      'K',
    ]);
  });

  it('"Try it" opens the promotion link', async () => {
    await mount();
    await click([...host.querySelectorAll('button')].find((b) => b.textContent === 'Try it'));
    expect(native.callsOf('open_external_url')).toEqual([{ url: 'https://hushpad.app/?ref=okaylight' }]);
  });

  it('names the version of the VERSION file in the about line', async () => {
    const version = readFileSync(resolve(process.cwd(), '../VERSION'), 'utf8').trim(); // tests run in ui/
    await mount();
    expect(host.querySelector('.set-about')?.textContent).toContain(
      `Okaylight v${version}. Fully local: no accounts, no cloud, no telemetry.`,
    );
  });
});
