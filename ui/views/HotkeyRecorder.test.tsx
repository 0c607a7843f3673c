import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HotkeyRecorder, SHORTCUT_UNAVAILABLE, type HotkeyPatch } from './HotkeyRecorder';

let host: HTMLElement;
let register: ReturnType<typeof vi.fn<(a: string | null) => Promise<unknown>>>;
let saved: HotkeyPatch[];

function mount(props: { hotkey?: string; enabled?: boolean; isMac?: boolean } = {}) {
  act(() => {
    render(
      <HotkeyRecorder
        hotkey={props.hotkey ?? 'CmdOrCtrl+Shift+G'}
        enabled={props.enabled ?? true}
        isMac={props.isMac ?? false}
        register={register}
        save={(p) => saved.push(p)}
      />,
      host,
    );
  });
}

const recorder = () => host.querySelector<HTMLButtonElement>('button[aria-label="Change global hotkey"]')!;
const toggle = () => host.querySelector<HTMLButtonElement>('button[role="switch"]')!;
const recording = () => recorder().hasAttribute('data-recording');
const errorText = () => host.querySelector('[role="alert"]')?.textContent ?? null;
const caps = () => [...host.querySelectorAll('.hotkey-cap')].map((k) => k.textContent);

async function press(init: KeyboardEventInit): Promise<KeyboardEvent> {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  await act(async () => {
    document.body.dispatchEvent(e);
    await Promise.resolve();
  });
  return e;
}

async function click(button: HTMLElement) {
  await act(async () => {
    button.click();
    await Promise.resolve();
  });
}

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  register = vi.fn(async () => null);
  saved = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  render(null, host);
  host.remove();
  vi.restoreAllMocks();
});

describe('HotkeyRecorder', () => {
  it('shows the caps of the stored accelerator for the platform', () => {
    mount({ isMac: true });
    expect(caps()).toEqual(['⌘', '⇧', 'G']);
    mount({ isMac: false });
    expect(caps()).toEqual(['Ctrl', '⇧', 'G']);
  });

  it('records a key by its US-layout position: German Z (code KeyY) becomes Y', async () => {
    mount();
    await click(recorder());
    expect(recording()).toBe(true);
    expect(host.textContent).toContain('Press a key combination…');
    const e = await press({ key: 'z', code: 'KeyY', ctrlKey: true, shiftKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(register).toHaveBeenCalledWith('CmdOrCtrl+Shift+Y');
    expect(saved).toEqual([{ hotkey: 'CmdOrCtrl+Shift+Y', hotkeyEnabled: true }]);
    expect(recording()).toBe(false);
  });

  it.each([
    ['a letter without modifier', { key: 'k', code: 'KeyK' }],
    ['Shift alone', { key: 'Shift', code: 'ShiftLeft', shiftKey: true }],
    ['Tab', { key: 'Tab', code: 'Tab', ctrlKey: true }],
  ])('ignores %s and keeps recording, swallowing the key', async (_name, init) => {
    mount();
    await click(recorder());
    const seenBelow = vi.fn();
    host.addEventListener('keydown', seenBelow);
    const e = await press(init);
    expect(e.defaultPrevented).toBe(true);
    expect(seenBelow).not.toHaveBeenCalled();
    expect(register).not.toHaveBeenCalled();
    expect(recording()).toBe(true);
  });

  it('keeps recording after a refused shortcut; Escape then stops and keeps the error', async () => {
    register.mockRejectedValueOnce('grab refused');
    mount();
    await click(recorder());
    await press({ key: 'k', code: 'KeyK', metaKey: true });
    expect(console.warn).toHaveBeenCalledWith('global shortcut registration failed', 'grab refused');
    expect(errorText()).toBe(SHORTCUT_UNAVAILABLE);
    expect(saved).toEqual([]);
    expect(recording()).toBe(true);
    await press({ key: 'Escape', code: 'Escape' });
    expect(recording()).toBe(false);
    expect(errorText()).toBe(SHORTCUT_UNAVAILABLE);
    expect(register).toHaveBeenCalledTimes(1);
  });

  it('Backspace restores the default and switches the shortcut on', async () => {
    mount({ hotkey: 'Alt+F1' });
    await click(recorder());
    await press({ key: 'Backspace', code: 'Backspace' });
    expect(register).toHaveBeenCalledWith('CmdOrCtrl+Shift+G');
    expect(saved).toEqual([{ hotkey: 'CmdOrCtrl+Shift+G', hotkeyEnabled: true }]);
    expect(recording()).toBe(false);
  });

  it('a click on the recorder clears the error', async () => {
    register.mockRejectedValueOnce('refused');
    mount();
    await click(recorder());
    await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    await click(recorder());
    expect(errorText()).toBeNull();
    expect(recording()).toBe(false);
  });

  it('switching off registers no shortcut; switching on registers the stored one', async () => {
    mount();
    await click(toggle());
    expect(register).toHaveBeenLastCalledWith(null);
    expect(saved).toEqual([{ hotkeyEnabled: false }]);
    mount({ enabled: false, hotkey: 'CmdOrCtrl+K' });
    expect(recorder().disabled).toBe(true);
    await click(toggle());
    expect(register).toHaveBeenLastCalledWith('CmdOrCtrl+K');
    expect(saved.at(-1)).toEqual({ hotkeyEnabled: true });
  });

  it('a refused switch-on stores nothing and shows the error', async () => {
    register.mockRejectedValueOnce('taken');
    mount({ enabled: false });
    await click(toggle());
    expect(saved).toEqual([]);
    expect(errorText()).toBe(SHORTCUT_UNAVAILABLE);
  });

  it('keys are left alone when not recording', async () => {
    mount();
    const e = await press({ key: 'k', code: 'KeyK', ctrlKey: true });
    expect(e.defaultPrevented).toBe(false);
    expect(register).not.toHaveBeenCalled();
  });
});
