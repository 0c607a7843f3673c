// The one stand-in for the native core: the answers of a quiet machine (no
// camera in use elsewhere, a wired link, no login entry, nothing painted
// ahead, no call coming, one desktop calendar, no player playing), the
// key-value store's files and the page's kept state in memory. The development
// transport, the unit tests' fake and the end-to-end tests' fake all wrap it.
// Like the real core it refuses a call it does not know with
// "unknown command: NAME" and a store it has not loaded with
// "store not loaded: PATH".
//
// `createStandInCore` refers to nothing outside its own body: the end-to-end
// tests hand its source text to the browser as an init script.

import type { Call } from './beforeCallAnswers';

/** Key-value store files by path, each a JSON object: `{ 'settings.json': { settings: {...} } }`. */
export type StoreFiles = Readonly<Record<string, Readonly<Record<string, unknown>>>>;

export interface StandInCore {
  /** The native core's answer to one call; throws an Error carrying the text of a refusal. */
  answer(cmd: string, args: Readonly<Record<string, unknown>>): unknown;
  /** Key-value store files as last saved, by path. */
  readonly files: Map<string, Record<string, unknown>>;
  /** The calls `upcoming_calls` answers with; tests set them. */
  calls: Call[];
  /** How many players are playing; `pause_media` pauses them, `resume_media` brings them back. */
  playing: number;
}

export function createStandInCore(files: StoreFiles = {}): StandInCore {
  // What is stored travels as JSON, so nothing the caller keeps changes it later.
  const copy = <T>(value: T): T => (value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T));
  const saved = new Map<string, Record<string, unknown>>(
    Object.entries(files).map(([path, data]) => [path, copy({ ...data })]),
  );
  // Open stores as maps, so a key such as "__proto__" or "toString" is a key like any other.
  const open = new Map<string, Map<string, unknown>>();
  const loaded = (args: Readonly<Record<string, unknown>>): Map<string, unknown> => {
    const path = String(args.path);
    const data = open.get(path);
    if (!data) throw new Error(`store not loaded: ${path}`);
    return data;
  };
  const nothing = (): null => null;

  // The calendar watch as the page last set it, and the players paused since.
  let subscriptions: string[] = [];
  let calendarsOff: string[] = [];
  let paused = 0;
  // What the page kept for a page loaded after it.
  let kept: unknown = null;
  const calendars = () =>
    [
      { id: 'personal', name: 'Personal', origin: 'desktop' },
      ...subscriptions.map((url) => ({ id: url, name: url.replace(/^.*\//, ''), origin: 'subscription' })),
    ].map((calendar) => ({ ...calendar, enabled: !calendarsOff.includes(calendar.id), error: null }));
  const texts = (value: unknown): string[] => (Array.isArray(value) ? value.map(String) : []);

  const answers = new Map<string, (args: Readonly<Record<string, unknown>>) => unknown>([
    ['set_tray_state', nothing],
    ['set_global_shortcut', nothing],
    ['camera_in_use', () => false],
    ['active_network', () => ({ kind: 'ethernet', label: 'Ethernet' })],
    ['autostart_enabled', () => false],
    ['set_autostart', nothing],
    ['open_privacy_settings', nothing],
    ['open_external_url', nothing],
    ['window:show', nothing],
    ['window:hide', nothing],
    ['window:set_focus', nothing],
    ['window:start_dragging', nothing],
    ['window:prerender', () => false],
    ['window:prerendered', nothing],
    ['window:page_painted', nothing],
    [
      'page:keep_state',
      (args) => {
        kept = copy(args.state);
        return null;
      },
    ],
    ['page:kept_state', () => copy(kept)],
    [
      'set_call_watch',
      (args) => {
        subscriptions = texts(args.subscriptions);
        calendarsOff = texts(args.calendarsOff);
        return null;
      },
    ],
    ['upcoming_calls', () => ({ calls: copy(core.calls), calendars: calendars() })],
    [
      'check_calendar_address',
      (args) => {
        // Calendars here are the addresses that name an .ics file.
        if (/^(https:\/\/|file:\/\/|\/).+\.ics$/i.test(String(args.url))) return null;
        throw new Error('That address didn’t answer with a calendar.');
      },
    ],
    [
      'quiet_support',
      () => ({
        pauseMedia: 'Pauses players that show up in the desktop’s media controls.',
        focusMode: 'Hides notification banners until the call ends.',
        silenceApps: 'Mutes other apps while the mic listens.',
      }),
    ],
    [
      'pause_media',
      () => {
        paused += core.playing;
        const answer = { paused: core.playing };
        core.playing = 0;
        return answer;
      },
    ],
    [
      'resume_media',
      () => {
        core.playing += paused;
        paused = 0;
        return null;
      },
    ],
    ['hold_notifications', () => ({ held: true })],
    ['release_notifications', nothing],
    ['quiet_other_apps', () => ({ muted: 1 })],
    ['unquiet_other_apps', nothing],
    [
      'store:load',
      (args) => {
        const path = String(args.path);
        if (!open.has(path)) open.set(path, new Map(Object.entries(copy(saved.get(path)) ?? {})));
        return null;
      },
    ],
    [
      'store:get',
      (args) => {
        const data = loaded(args);
        const key = String(args.key);
        return data.has(key) ? { exists: true, value: copy(data.get(key)) } : { exists: false, value: null };
      },
    ],
    [
      'store:set',
      (args) => {
        loaded(args).set(String(args.key), copy(args.value));
        return null;
      },
    ],
    [
      'store:save',
      (args) => {
        saved.set(String(args.path), copy(Object.fromEntries(loaded(args))));
        return null;
      },
    ],
  ]);

  const core: StandInCore = {
    answer(cmd, args) {
      const body = answers.get(cmd);
      if (!body) throw new Error(`unknown command: ${cmd}`);
      return body(args);
    },
    files: saved,
    calls: [],
    playing: 0,
  };
  return core;
}
