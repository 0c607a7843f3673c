import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, settle, type FakeNative } from '../test/fakeNative';
import { createAppStore, type AppStore } from './store';
import { defaultSettings } from './settings';

let native: FakeNative;
afterEach(() => {
  native.uninstall();
  vi.restoreAllMocks();
});

async function startWith(
  file?: Record<string, unknown>,
  script?: (n: FakeNative) => void,
): Promise<AppStore> {
  native = installFakeNative(file ? { files: { 'settings.json': file } } : {});
  script?.(native);
  const store = createAppStore(native);
  await store.getState().init();
  await settle();
  return store;
}

const shortcutsSent = () => native.callsOf('set_global_shortcut');
const warnings = () => vi.spyOn(console, 'warn').mockImplementation(() => undefined);

describe('loading', () => {
  it('starts from the defaults without a file, registers the default shortcut and writes nothing', async () => {
    const store = await startWith();
    expect(store.getState().settings).toEqual(defaultSettings());
    expect(store.getState().settingsLoaded).toBe(true);
    expect(native.callsOf('store:load')).toEqual([{ path: 'settings.json', autoSave: true, defaults: null }]);
    expect(shortcutsSent()).toEqual([{ accelerator: 'CmdOrCtrl+Shift+G' }]);
    expect(native.files.has('settings.json')).toBe(false);
  });

  it.each<[string, unknown, Record<string, unknown>, string | null]>([
    [
      'a record without theme',
      { onboarded: true },
      { theme: 'system', onboarded: true },
      'CmdOrCtrl+Shift+G',
    ],
    [
      'a partial nested record',
      { distractions: { focusMode: true } },
      { distractions: { focusMode: true } },
      'CmdOrCtrl+Shift+G',
    ],
    [
      'a switched-off shortcut',
      { hotkey: 'Alt+K', hotkeyEnabled: false },
      { hotkey: 'Alt+K', hotkeyEnabled: false },
      null,
    ],
    ['an empty shortcut', { hotkey: '', hotkeyEnabled: true }, { hotkey: '' }, null],
    ['a custom shortcut', { hotkey: 'Alt+K' }, { hotkey: 'Alt+K' }, 'Alt+K'],
    ['a null record', null, {}, 'CmdOrCtrl+Shift+G'],
    ['an array instead of a record', ['x'], {}, 'CmdOrCtrl+Shift+G'],
    ['a text instead of a record', 'dark', {}, 'CmdOrCtrl+Shift+G'],
    ['devices that are not a record', { defaultDevices: null }, { defaultDevices: {} }, 'CmdOrCtrl+Shift+G'],
    ['distractions that are not a record', { distractions: true }, {}, 'CmdOrCtrl+Shift+G'],
    [
      'calendar members of the wrong type',
      { autoSurface: 'yes', calendarSubscriptions: 'https://a/b.ics', calendarsOff: [1] },
      {},
      'CmdOrCtrl+Shift+G',
    ],
    [
      'calendar members as stored',
      { autoSurface: false, calendarSubscriptions: ['https://a/b.ics'], calendarsOff: ['work'] },
      { autoSurface: false, calendarSubscriptions: ['https://a/b.ics'], calendarsOff: ['work'] },
      'CmdOrCtrl+Shift+G',
    ],
    [
      'a lead time over the range',
      { autoSurfaceLeadMinutes: 90 },
      { autoSurfaceLeadMinutes: 30 },
      'CmdOrCtrl+Shift+G',
    ],
    [
      'a negative lead time',
      { autoSurfaceLeadMinutes: -5 },
      { autoSurfaceLeadMinutes: 0 },
      'CmdOrCtrl+Shift+G',
    ],
    [
      'a fractional lead time',
      { autoSurfaceLeadMinutes: 4.6 },
      { autoSurfaceLeadMinutes: 5 },
      'CmdOrCtrl+Shift+G',
    ],
    ['a lead time as text', { autoSurfaceLeadMinutes: '10' }, {}, 'CmdOrCtrl+Shift+G'],
  ])('lays %s over the defaults', async (_, stored, expected, accelerator) => {
    const store = await startWith({ settings: stored });
    expect(store.getState().settings).toEqual({ ...defaultSettings(), ...expected });
    expect(shortcutsSent()).toEqual([{ accelerator }]);
  });

  it('keeps members it does not know and writes them back', async () => {
    const store = await startWith({ settings: { futureMember: { a: 1 }, theme: 'dark' } });
    store.getState().patchSettings({ hushPadNudgeDismissed: true });
    await settle();
    expect(native.files.get('settings.json')?.settings).toEqual({
      ...defaultSettings(),
      theme: 'dark',
      hushPadNudgeDismissed: true,
      futureMember: { a: 1 },
    });
  });

  it.each([
    ['the store cannot be opened', 'store:load'],
    ['the record cannot be read', 'store:get'],
  ])('carries on with the settings it has when %s', async (_, failing) => {
    const warn = warnings();
    native = installFakeNative({
      files: { 'settings.json': { settings: { theme: 'dark', hotkey: 'Alt+K' } } },
    });
    native.reject(failing, 'permission denied');
    const store = createAppStore(native);
    store.getState().setDevices([{ id: 'cam', label: 'Cam' }], [], []);
    await store.getState().init();

    expect(warn).toHaveBeenCalledWith('settings load failed', 'permission denied');
    expect(store.getState().settingsLoaded).toBe(true);
    expect(store.getState().settings).toEqual({ ...defaultSettings(), defaultDevices: { camera: 'cam' } });
    expect(shortcutsSent()).toEqual([{ accelerator: 'CmdOrCtrl+Shift+G' }]);
  });

  it('logs a refused shortcut and keeps the settings', async () => {
    const warn = warnings();
    const store = await startWith({ settings: { hotkey: 'Hyper+Q' } }, (n) =>
      n.reject('set_global_shortcut', 'Unrecognised key "Hyper"'),
    );
    expect(warn).toHaveBeenCalledWith('global shortcut apply failed', 'Unrecognised key "Hyper"');
    expect(store.getState().settings.hotkey).toBe('Hyper+Q');
  });
});

describe('writing', () => {
  it('writes a record that reads back as the same record', async () => {
    const store = await startWith();
    store.getState().patchSettings({ theme: 'light', autostart: true, hotkey: 'Ctrl+Alt+P' });
    store.getState().selectDevice('camera', 'cam-2');
    await settle();
    const written = store.getState().settings;

    const file = native.files.get('settings.json');
    native.uninstall();
    const reloaded = await startWith(file);
    expect(reloaded.getState().settings).toEqual(written);
  });

  it('opens the store itself when the load failed', async () => {
    const warn = warnings();
    native = installFakeNative();
    native.rejectOnce('store:load', 'busy');
    const store = createAppStore(native);
    await store.getState().init();
    store.getState().patchSettings({ onboarded: true });
    await settle();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(native.callsOf('store:load')).toHaveLength(2);
    expect(native.calls.map((c) => c.cmd).slice(-3)).toEqual(['store:load', 'store:set', 'store:save']);
  });

  it('keeps a change in memory when the write fails', async () => {
    const warn = warnings();
    const store = await startWith(undefined, (n) => n.reject('store:save', 'disk full'));
    store.getState().patchSettings({ theme: 'dark' });
    await settle();
    expect(warn).toHaveBeenCalledWith('settings persist failed', 'disk full');
    expect(store.getState().settings.theme).toBe('dark');
  });
});
