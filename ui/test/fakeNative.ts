// A fake native core for page unit tests. It is a NativePort (hand it to
// createAppStore) built over a scripted core instead of the transport, so the
// port's own argument and answer checks still run. For the window and the
// key-value store it also defines the name the real core uses
// (window.webkit.messageHandlers.okaylight with reply). It records every call,
// answers like a quiet machine by default and lets a test script answers and
// rejections. Its key-value store keeps "files" in memory: `files` holds what
// was saved.
//
//   const native = installFakeNative({ files: { 'settings.json': { settings: {...} } } });
//   const store = createAppStore(native);
//   native.reject('set_global_shortcut', 'Unrecognised key');
//   native.answer('camera_in_use', true);
//   native.answer('active_network', () => new Promise(...));  // hold an answer
//   ... native.callsOf('set_tray_state') -> [{ state: 'checking' }, ...]
//   native.emit('run-preflight');
//   afterEach(() => native.uninstall());

import { createNativePort, type NativePort } from '../bridge/nativeBridge';
import { errorText, installEventHub, type NativeMessage } from '../bridge/transport';

export interface FakeCall {
  readonly cmd: string;
  readonly args: Readonly<Record<string, unknown>>;
}

/** A scripted answer: a value, or a function of the arguments; throwing or rejecting rejects the call. */
export type FakeAnswer = unknown | ((args: Readonly<Record<string, unknown>>) => unknown);

export interface FakeNative extends NativePort {
  readonly calls: FakeCall[];
  /** The argument objects of every call of one command, in order. */
  callsOf(cmd: string): Readonly<Record<string, unknown>>[];
  /** Answers every later call of `cmd` with `answer` (a function is called with the arguments). */
  answer(cmd: string, answer: FakeAnswer): void;
  /** Rejects every later call of `cmd` the way WebKit does: with an Error carrying the text. */
  reject(cmd: string, text: string): void;
  /** Answers only the next call of `cmd` so; later calls are answered as before. Queued in order. */
  answerOnce(cmd: string, answer: FakeAnswer): void;
  /** Rejects only the next call of `cmd`; later calls are answered as before. Queued in order. */
  rejectOnce(cmd: string, text: string): void;
  /** Sends a native event to the page: to the port's listeners and the transport's hub. */
  emit(name: string, payload?: unknown): void;
  /** Key-value store files as last saved, by path. */
  readonly files: Map<string, Record<string, unknown>>;
  /** Removes the fake; later calls reject as if no core were present. */
  uninstall(): void;
}

export interface FakeNativeOptions {
  /** Files present before the page starts, by path (for instance 'settings.json'). */
  readonly files?: Readonly<Record<string, Record<string, unknown>>>;
}

const rejection = (text: string) => () => Promise.reject(new Error(text));

const copy = <T>(value: T): T => (value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T));

export function installFakeNative(options: FakeNativeOptions = {}): FakeNative {
  const calls: FakeCall[] = [];
  const scripted = new Map<string, FakeAnswer>();
  const once = new Map<string, FakeAnswer[]>();
  const files = new Map(Object.entries(options.files ?? {}).map(([path, data]) => [path, copy(data)]));
  const open = new Map<string, Record<string, unknown>>();

  const loaded = (args: Readonly<Record<string, unknown>>): Record<string, unknown> => {
    const data = open.get(String(args.path));
    if (!data) throw new Error(`store ${String(args.path)} is not loaded`);
    return data;
  };

  const portListeners = new Map<string, Set<(payload: unknown) => void>>();
  const emit = (name: string, payload: unknown = null) => {
    for (const listener of [...(portListeners.get(name) ?? [])]) listener(payload);
    installEventHub();
    window.__okaylight?.emit(name, payload);
  };

  const defaults: Record<string, (args: Readonly<Record<string, unknown>>) => unknown> = {
    set_tray_state: () => null,
    set_global_shortcut: () => null,
    camera_in_use: () => false,
    active_network: () => ({ kind: 'ethernet', label: 'Ethernet' }),
    autostart_enabled: () => false,
    set_autostart: () => null,
    open_privacy_settings: () => null,
    open_external_url: () => null,
    'window:show': () => null,
    'window:hide': () => null,
    'window:set_focus': () => null,
    'window:start_dragging': () => null,
    'window:is_visible': () => true,
    'window:prerender': () => false,
    'window:prerendered': () => null,
    'store:load': (args) => {
      const path = String(args.path);
      if (!open.has(path)) open.set(path, copy(files.get(path)) ?? {});
      return null;
    },
    'store:get': (args) => {
      const data = loaded(args);
      const key = String(args.key);
      return key in data ? { exists: true, value: copy(data[key]) } : { exists: false, value: null };
    },
    'store:set': (args) => {
      loaded(args)[String(args.key)] = copy(args.value);
      return null;
    },
    'store:save': (args) => {
      files.set(String(args.path), copy(loaded(args)));
      return null;
    },
    'event:emit': (args) => {
      setTimeout(() => emit(String(args.event), args.payload ?? null), 0);
      return null;
    },
  };

  const handle = async ({ cmd, args }: NativeMessage): Promise<unknown> => {
    // Arguments travel as JSON: what the test sees is what the core would receive.
    const wireArgs = copy(args);
    calls.push({ cmd, args: wireArgs });
    const queued = once.get(cmd);
    const answer = queued?.length ? queued.shift() : scripted.has(cmd) ? scripted.get(cmd) : defaults[cmd];
    if (answer === undefined && !scripted.has(cmd)) throw new Error(`unknown command ${cmd}`);
    return typeof answer === 'function' ? await answer(wireArgs) : answer;
  };

  const port = createNativePort(
    async (cmd, args = {}) => {
      try {
        return await handle({ cmd, args });
      } catch (reason) {
        throw errorText(reason);
      }
    },
    async (name, listener) => {
      const entry = (payload: unknown) => listener(payload);
      const set = portListeners.get(name) ?? new Set();
      portListeners.set(name, set);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  );

  const previous = window.webkit;
  window.webkit = { messageHandlers: { okaylight: { postMessage: handle } } };
  installEventHub();

  return {
    ...port,
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    answer: (cmd, answer) => {
      scripted.set(cmd, answer);
    },
    reject: (cmd, text) => {
      scripted.set(cmd, rejection(text));
    },
    answerOnce: (cmd, answer) => {
      once.set(cmd, [...(once.get(cmd) ?? []), answer]);
    },
    rejectOnce: (cmd, text) => {
      once.set(cmd, [...(once.get(cmd) ?? []), rejection(text)]);
    },
    emit,
    files,
    uninstall: () => {
      window.webkit = previous;
    },
  };
}

/** Lets pending promise callbacks and zero-delay timers run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
