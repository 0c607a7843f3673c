import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore, type AppStore } from '../model/store';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { attachHost, detachHost, renderWithStore } from '../test/host';
import { HotkeyRecorder, RECORDING_HINT } from './HotkeyRecorder';

const UNAVAILABLE = 'Global shortcuts are unavailable on this desktop';

let native: FakeNative;
let store: AppStore;
let host: HTMLElement;

/** Starts the page's store with these stored settings (registering their shortcut), then shows the row. */
async function mount(settings: { hotkey?: string; hotkeyEnabled?: boolean } = {}): Promise<void> {
  native.files.set('settings.json', { settings });
  await store.getState().init();
  renderWithStore(store, <HotkeyRecorder />, host);
  await act(() => settle());
}

const recorder = () => host.querySelector<HTMLButtonElement>('button.hotkey-button')!;
const toggle = () => host.querySelector<HTMLButtonElement>('button[role="switch"]')!;
const switchOn = () => toggle().getAttribute('aria-checked') === 'true';
const recording = () => recorder().hasAttribute('data-recording');
const reason = () => host.querySelector('[role="alert"]')?.textContent ?? null;
const description = () => host.querySelector('.set-row-desc')?.textContent;
const caps = () => [...host.querySelectorAll('.hotkey-cap')].map((k) => k.textContent);
const sent = () => native.callsOf('set_global_shortcut').map((args) => args.accelerator);
const stored = () => store.getState().settings;

async function press(init: KeyboardEventInit): Promise<KeyboardEvent> {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  await act(async () => {
    document.body.dispatchEvent(e);
    await settle();
  });
  return e;
}

async function click(button: HTMLElement) {
  await act(async () => {
    button.click();
    await settle();
  });
}

beforeEach(() => {
  native = installFakeNative();
  store = createAppStore(native);
  host = attachHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  detachHost(host);
  native.uninstall();
  vi.restoreAllMocks();
});

describe('HotkeyRecorder', () => {
  it('shows the caps of the registered accelerator', async () => {
    await mount();
    expect(caps()).toEqual(['Ctrl', 'Shift', 'G']);
    expect(switchOn()).toBe(true);
    // The button's name says the shortcut its caps show.
    expect(recorder().textContent).toBe('Change global hotkey, now Ctrl Shift G');
  });

  it.each([
    ['the stored shortcut is refused at start', 'Alt+K is already grabbed by another client'],
    ['the desktop offers no global shortcuts', UNAVAILABLE],
  ])('when %s: no caps with the switch on, but none active and the native reason', async (_case, text) => {
    native.reject('set_global_shortcut', text);
    await mount({ hotkey: 'Alt+K' });
    expect(console.warn).toHaveBeenCalledWith('global shortcut apply failed', text);
    expect(caps()).toEqual([]);
    expect(switchOn()).toBe(false);
    expect(recorder().textContent).toBe('Change global hotkey, now None');
    expect(description()).toBe('No shortcut is active.');
    expect(reason()).toBe(text);
    expect(stored()).toMatchObject({ hotkey: 'Alt+K', hotkeyEnabled: true }); // tried again at the next start

    // The switch offers the stored one again.
    native.answer('set_global_shortcut', null);
    await click(toggle());
    expect(sent().at(-1)).toBe('Alt+K');
    expect([caps(), switchOn(), reason()]).toEqual([['Alt', 'K'], true, null]);
  });

  it('records a key by its US-layout position, with the current shortcut let go meanwhile', async () => {
    await mount();
    await click(recorder());
    expect(recording()).toBe(true);
    expect(description()).toBe(RECORDING_HINT);
    expect(sent()).toEqual(['CmdOrCtrl+Shift+G', null]); // pressing it now is recorded, not a preflight
    const e = await press({ key: 'z', code: 'KeyY', ctrlKey: true, shiftKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(sent().at(-1)).toBe('CmdOrCtrl+Shift+Y');
    expect(stored()).toMatchObject({ hotkey: 'CmdOrCtrl+Shift+Y', hotkeyEnabled: true });
    expect(recording()).toBe(false);
    expect(caps()).toEqual(['Ctrl', 'Shift', 'Y']);
  });

  it('records a key pressed as soon as the row says it is recording, before the next frame is painted', async () => {
    await mount();
    recorder().click();
    // The click's render is a microtask away; the next frame is not. A key
    // pressed right after the click must not slip past the recorder.
    await Promise.resolve();
    expect(description()).toBe(RECORDING_HINT);
    const e = new KeyboardEvent('keydown', {
      bubbles: true,
      cancelable: true,
      key: 'k',
      code: 'KeyK',
      altKey: true,
    });
    document.body.dispatchEvent(e);
    await act(() => settle());
    expect(e.defaultPrevented).toBe(true);
    expect(sent().at(-1)).toBe('Alt+K');
    expect(recording()).toBe(false);
  });

  it.each([
    ['Escape', () => press({ key: 'Escape', code: 'Escape' })],
    ['Tab', () => press({ key: 'Tab', code: 'Tab' })],
    ['Shift+Tab', () => press({ key: 'Tab', code: 'Tab', shiftKey: true })],
    ['a second click on the recorder', () => click(recorder())],
    [
      'hiding the window',
      async () => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        await act(async () => {
          document.dispatchEvent(new Event('visibilitychange'));
          await settle();
        });
        Reflect.deleteProperty(document, 'hidden');
      },
    ],
    [
      'leaving the settings',
      async () => {
        detachHost(host);
        await act(() => settle());
      },
    ],
  ])('cancelling by %s gives the shortcut back', async (_how, cancel) => {
    await mount({ hotkey: 'Alt+K' });
    await click(recorder());
    expect(sent()).toEqual(['Alt+K', null]);
    await cancel();
    expect(sent()).toEqual(['Alt+K', null, 'Alt+K']);
    expect(store.getState().shortcut).toEqual({ active: 'Alt+K', refusal: null });
    if (host.isConnected) expect(recording()).toBe(false);
  });

  it.each([
    ['a letter without modifier', { key: 'k', code: 'KeyK' }],
    ['Shift alone', { key: 'Shift', code: 'ShiftLeft', shiftKey: true }],
    ['Tab', { key: 'Tab', code: 'Tab', ctrlKey: true }],
  ])('ignores %s and keeps recording, swallowing the key', async (_name, init) => {
    await mount();
    await click(recorder());
    const seenBelow = vi.fn();
    host.addEventListener('keydown', seenBelow);
    const e = await press(init);
    expect(e.defaultPrevented).toBe(true);
    expect(seenBelow).not.toHaveBeenCalled();
    expect(sent()).toEqual(['CmdOrCtrl+Shift+G', null]);
    expect(recording()).toBe(true);
  });

  it('keeps recording after a refused shortcut, showing the native reason; Escape gives the old one back', async () => {
    await mount();
    await click(recorder());
    native.rejectOnce('set_global_shortcut', 'Ctrl+K is already grabbed by another client');
    await press({ key: 'k', code: 'KeyK', metaKey: true });
    expect(console.warn).toHaveBeenCalledWith(
      'global shortcut registration failed',
      'Ctrl+K is already grabbed by another client',
    );
    expect(reason()).toBe('Ctrl+K is already grabbed by another client');
    expect(stored().hotkey).toBe('CmdOrCtrl+Shift+G');
    expect(recording()).toBe(true);
    await press({ key: 'Escape', code: 'Escape' });
    expect(recording()).toBe(false);
    expect(sent().at(-1)).toBe('CmdOrCtrl+Shift+G');
    expect([caps(), switchOn(), reason()]).toEqual([['Ctrl', 'Shift', 'G'], true, null]);
  });

  it('Backspace restores the default and switches the shortcut on', async () => {
    await mount({ hotkey: 'Alt+F1' });
    await click(recorder());
    await press({ key: 'Backspace', code: 'Backspace' });
    expect(sent()).toEqual(['Alt+F1', null, 'CmdOrCtrl+Shift+G']);
    expect(stored()).toMatchObject({ hotkey: 'CmdOrCtrl+Shift+G', hotkeyEnabled: true });
    expect(recording()).toBe(false);
  });

  it('switching off registers no shortcut and keeps the caps, dimmed; switching on registers the stored one', async () => {
    await mount();
    await click(toggle());
    expect(sent().at(-1)).toBeNull();
    expect(stored().hotkeyEnabled).toBe(false);
    expect([caps(), switchOn(), recorder().disabled]).toEqual([['Ctrl', 'Shift', 'G'], false, true]);
    expect(description()).toBe('Summon the check from anywhere.');
    await click(toggle());
    expect(sent().at(-1)).toBe('CmdOrCtrl+Shift+G');
    expect(stored().hotkeyEnabled).toBe(true);
  });

  it('a refused switch-on stores nothing and shows the native reason', async () => {
    await mount({ hotkeyEnabled: false });
    native.rejectOnce('set_global_shortcut', UNAVAILABLE);
    await click(toggle());
    expect(stored().hotkeyEnabled).toBe(false);
    expect(reason()).toBe(UNAVAILABLE);
    expect(switchOn()).toBe(false);
  });

  it('keys are left alone when not recording', async () => {
    await mount();
    const e = await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    expect(e.defaultPrevented).toBe(false);
    expect(sent()).toEqual(['CmdOrCtrl+Shift+G']);
  });
});
