import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeNative, type FakeNative } from '../test/fakeNative';
import { nativeBridge } from './nativeBridge';
import { errorText } from './transport';

let native: FakeNative;
beforeEach(() => {
  native = installFakeNative();
});
afterEach(() => {
  native.uninstall();
  vi.restoreAllMocks();
});

describe('commands on the wire', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    [
      'tray state',
      () => nativeBridge.set_tray_state('ready-with-notes'),
      'set_tray_state',
      { state: 'ready-with-notes' },
    ],
    [
      'idle tray state, unchanged',
      () => nativeBridge.set_tray_state('idle'),
      'set_tray_state',
      { state: 'idle' },
    ],
    [
      'a shortcut',
      () => nativeBridge.set_global_shortcut('Alt+K'),
      'set_global_shortcut',
      { accelerator: 'Alt+K' },
    ],
    [
      'an empty shortcut',
      () => nativeBridge.set_global_shortcut(''),
      'set_global_shortcut',
      { accelerator: null },
    ],
    [
      'no shortcut',
      () => nativeBridge.set_global_shortcut(null),
      'set_global_shortcut',
      { accelerator: null },
    ],
    [
      'a missing shortcut',
      () => nativeBridge.set_global_shortcut(undefined),
      'set_global_shortcut',
      { accelerator: null },
    ],
    ['camera query', () => nativeBridge.camera_in_use(), 'camera_in_use', {}],
    ['network query', () => nativeBridge.active_network(), 'active_network', {}],
    ['login item query', () => nativeBridge.autostart_enabled(), 'autostart_enabled', {}],
    ['login item change', () => nativeBridge.set_autostart(true), 'set_autostart', { enabled: true }],
    [
      'privacy pane',
      () => nativeBridge.open_privacy_settings('microphone'),
      'open_privacy_settings',
      { pane: 'microphone' },
    ],
    [
      'external address',
      () => nativeBridge.open_external_url('https://example.org/?ref=okaylight'),
      'open_external_url',
      { url: 'https://example.org/?ref=okaylight' },
    ],
    ['window show', () => nativeBridge.window.show(), 'window:show', {}],
    ['window hide', () => nativeBridge.window.hide(), 'window:hide', {}],
    ['window focus', () => nativeBridge.window.setFocus(), 'window:set_focus', {}],
    ['window drag', () => nativeBridge.window.startDragging(), 'window:start_dragging', {}],
    ['prerender request', () => nativeBridge.window.prerender(), 'window:prerender', {}],
    ['prerender painted', () => nativeBridge.window.prerendered(), 'window:prerendered', {}],
    [
      'the call watch, its four members only',
      () =>
        nativeBridge.set_call_watch({
          enabled: true,
          leadMinutes: 5,
          subscriptions: ['https://a.example/c.ics'],
          calendarsOff: ['work'],
          ...{ extra: 1 },
        }),
      'set_call_watch',
      { enabled: true, leadMinutes: 5, subscriptions: ['https://a.example/c.ics'], calendarsOff: ['work'] },
    ],
    ['upcoming calls', () => nativeBridge.upcoming_calls(), 'upcoming_calls', {}],
    [
      'a calendar address',
      () => nativeBridge.check_calendar_address('https://a.example/c.ics'),
      'check_calendar_address',
      { url: 'https://a.example/c.ics' },
    ],
    ['quiet support', () => nativeBridge.quiet_support(), 'quiet_support', {}],
    ['pause media', () => nativeBridge.pause_media(), 'pause_media', {}],
    ['resume media', () => nativeBridge.resume_media(), 'resume_media', {}],
    [
      'hold notifications',
      () => nativeBridge.hold_notifications(1_700_000_000_000),
      'hold_notifications',
      { until: 1_700_000_000_000 },
    ],
    [
      'hold notifications, no end',
      () => nativeBridge.hold_notifications(null),
      'hold_notifications',
      { until: null },
    ],
    ['release notifications', () => nativeBridge.release_notifications(), 'release_notifications', {}],
    ['quiet other apps', () => nativeBridge.quiet_other_apps(), 'quiet_other_apps', {}],
    ['unquiet other apps', () => nativeBridge.unquiet_other_apps(), 'unquiet_other_apps', {}],
  ])('%s', async (_, call, cmd, args) => {
    await call();
    expect(native.calls).toEqual([{ cmd, args }]);
  });

  it('passes the answers through', async () => {
    native.answer('camera_in_use', true);
    native.answer('autostart_enabled', true);
    native.answer('active_network', { kind: 'vpn', label: 'VPN' });
    await expect(nativeBridge.camera_in_use()).resolves.toBe(true);
    await expect(nativeBridge.autostart_enabled()).resolves.toBe(true);
    await expect(nativeBridge.active_network()).resolves.toEqual({ kind: 'vpn', label: 'VPN' });
    native.answer('window:prerender', true);
    await expect(nativeBridge.window.prerender()).resolves.toBe(true);
  });

  it('uses the key-value store by its file name', async () => {
    const store = await nativeBridge.loadStore('settings.json', { autoSave: true, defaults: null });
    await expect(store.get('settings')).resolves.toEqual({ exists: false, value: undefined });
    await store.set('settings', { theme: 'dark' });
    await expect(store.get('settings')).resolves.toEqual({ exists: true, value: { theme: 'dark' } });
    await store.save();
    expect(native.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['store:load', { path: 'settings.json', autoSave: true, defaults: null }],
      ['store:get', { path: 'settings.json', key: 'settings' }],
      ['store:set', { path: 'settings.json', key: 'settings', value: { theme: 'dark' } }],
      ['store:get', { path: 'settings.json', key: 'settings' }],
      ['store:save', { path: 'settings.json' }],
    ]);
    expect(native.files.get('settings.json')).toEqual({ settings: { theme: 'dark' } });
  });
});

describe('failures', () => {
  it('swallows a failed tray update and logs nothing', async () => {
    const warn = vi.spyOn(console, 'warn');
    const error = vi.spyOn(console, 'error');
    native.reject('set_tray_state', 'tray not found');
    await expect(nativeBridge.set_tray_state('checking')).resolves.toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  it('logs a failed address opening and swallows it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    native.reject('open_external_url', 'No application can open this address');
    await expect(nativeBridge.open_external_url('https://example.org')).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('open url failed', 'No application can open this address');
  });

  it.each<[string, () => Promise<unknown>]>([
    ['set_global_shortcut', () => nativeBridge.set_global_shortcut('Hyper+Q')],
    ['camera_in_use', () => nativeBridge.camera_in_use()],
    ['active_network', () => nativeBridge.active_network()],
    ['autostart_enabled', () => nativeBridge.autostart_enabled()],
    ['set_autostart', () => nativeBridge.set_autostart(false)],
    ['open_privacy_settings', () => nativeBridge.open_privacy_settings('camera')],
    ['window:hide', () => nativeBridge.window.hide()],
    ['check_calendar_address', () => nativeBridge.check_calendar_address('https://a.example/x')],
    ['upcoming_calls', () => nativeBridge.upcoming_calls()],
  ])('hands a rejection of %s to the caller as its text', async (cmd, call) => {
    native.reject(cmd, `${cmd} refused`);
    await expect(call()).rejects.toBe(`${cmd} refused`);
  });

  it.each<[string, () => Promise<unknown>, unknown]>([
    [
      'set_call_watch',
      () =>
        nativeBridge.set_call_watch({ enabled: false, leadMinutes: 2, subscriptions: [], calendarsOff: [] }),
      undefined,
    ],
    ['pause_media', () => nativeBridge.pause_media(), 0],
    ['resume_media', () => nativeBridge.resume_media(), undefined],
    ['hold_notifications', () => nativeBridge.hold_notifications(null), false],
    ['release_notifications', () => nativeBridge.release_notifications(), undefined],
    ['quiet_other_apps', () => nativeBridge.quiet_other_apps(), 0],
    ['unquiet_other_apps', () => nativeBridge.unquiet_other_apps(), undefined],
  ])('logs a refused %s and answers as if nothing was done', async (cmd, call, nothing) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    native.reject(cmd, 'no session bus');
    await expect(call()).resolves.toBe(nothing);
    expect(warn).toHaveBeenCalledWith(`${cmd} failed`, 'no session bus');
  });

  it.each<[string, () => Promise<unknown>, unknown]>([
    [
      'upcoming_calls',
      () => nativeBridge.upcoming_calls(),
      { calls: [{ id: 'e', title: 'T', start: 'soon' }], calendars: [] },
    ],
    [
      'upcoming_calls',
      () => nativeBridge.upcoming_calls(),
      { calls: [], calendars: [{ id: 'c', name: 'C', origin: 'cloud', enabled: true, error: null }] },
    ],
    [
      'quiet_support',
      () => nativeBridge.quiet_support(),
      { pauseMedia: null, focusMode: null, silenceApps: null },
    ],
  ])('rejects a %s answer of the wrong shape', async (cmd, call, answer) => {
    native.answer(cmd, answer);
    await expect(call()).rejects.toMatch(/unexpected/);
  });

  it('rejects a network answer of the wrong shape, so the caller substitutes its own', async () => {
    native.answer('active_network', { kind: 'carrier-pigeon', label: 'Coo' });
    await expect(nativeBridge.active_network()).rejects.toMatch(/unexpected/);
  });

  it('rejects every call when no native core is present', async () => {
    native.uninstall();
    await expect(nativeBridge.camera_in_use()).rejects.toBe('the native core is not available');
    await expect(nativeBridge.set_tray_state('ready')).resolves.toBeUndefined();
  });

  it.each<[unknown, string]>([
    [new Error('tray not found'), 'tray not found'],
    ['Could not change the login item', 'Could not change the login item'],
    [{ message: 'from another realm' }, 'from another realm'],
    [42, '42'],
    [undefined, 'undefined'],
    [{ message: 7 }, '[object Object]'],
  ])('reads the text of %o', (reason, text) => {
    expect(errorText(reason)).toBe(text);
  });

  it.each<[string, () => unknown]>([
    ['an object without a prototype', () => Object.create(null)],
    [
      'a throwing toString',
      () => ({
        toString: () => {
          throw new Error('no');
        },
      }),
    ],
    [
      'a throwing message getter',
      () => ({
        get message(): string {
          throw new Error('no');
        },
      }),
    ],
    [
      'a revoked proxy',
      () => {
        const { proxy, revoke } = Proxy.revocable({}, {});
        revoke();
        return proxy;
      },
    ],
    ['a toString that yields no text', () => ({ toString: () => Symbol('s'), valueOf: () => Symbol('v') })],
  ])('always yields a text, even for %s', (_name, make) => {
    expect(errorText(make())).toBe('unknown error');
  });
});

describe('events', () => {
  it('hands an event to the listeners registered at that moment', async () => {
    const runs: string[] = [];
    const stopA = await nativeBridge.onRunPreflight(() => runs.push('a'));
    await nativeBridge.onRunPreflight(() => runs.push('b'));
    const opens: number[] = [];
    await nativeBridge.onOpenSettings(() => opens.push(1));
    const ends: number[] = [];
    await nativeBridge.onPrerenderEnded(() => ends.push(1));

    native.emit('run-preflight', null);
    stopA();
    native.emit('run-preflight', null);
    native.emit('open-settings', null);
    native.emit('prerender-ended', null);
    expect(runs).toEqual(['a', 'b', 'b']);
    expect(opens).toEqual([1]);
    expect(ends).toEqual([1]);
  });

  it('drops an event without listeners and keeps delivering past a failing listener', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => native.emit('open-settings', null)).not.toThrow();
    const seen: string[] = [];
    const stops = [
      await nativeBridge.onRunPreflight(() => {
        throw new Error('boom');
      }),
      await nativeBridge.onRunPreflight(() => seen.push('second')),
    ];
    native.emit('run-preflight', null);
    expect(seen).toEqual(['second']);
    for (const stop of stops) stop();
    native.emit('run-preflight', null);
    expect(seen).toEqual(['second']);
  });
});
