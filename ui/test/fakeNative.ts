// A fake native core for page unit tests. It is a NativePort (hand it to
// createAppStore) built over the stand-in core (bridge/standInCore.ts)
// instead of the transport, so the port's own argument and answer checks
// still run; it also defines the name the real core uses
// (window.webkit.messageHandlers.okaylight with reply). It records every call
// and lets a test script answers and rejections; anything unscripted the
// stand-in answers, as a quiet machine, with its store files in memory:
// `files` holds what was saved.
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
import { createStandInCore, type StoreFiles } from '../bridge/standInCore';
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
  readonly files?: StoreFiles;
}

const rejection = (text: string) => () => Promise.reject(new Error(text));

export function installFakeNative(options: FakeNativeOptions = {}): FakeNative {
  const core = createStandInCore(options.files);
  const calls: FakeCall[] = [];
  const scripted = new Map<string, FakeAnswer>();
  const once = new Map<string, FakeAnswer[]>();

  const portListeners = new Map<string, Set<(payload: unknown) => void>>();
  const emit = (name: string, payload: unknown = null) => {
    for (const listener of [...(portListeners.get(name) ?? [])]) listener(payload);
    installEventHub();
    window.__okaylight?.emit(name, payload);
  };

  const handle = async ({ cmd, args }: NativeMessage): Promise<unknown> => {
    // Arguments travel as JSON: what the test sees is what the core would receive.
    const wireArgs = JSON.parse(JSON.stringify(args)) as Readonly<Record<string, unknown>>;
    calls.push({ cmd, args: wireArgs });
    const queued = once.get(cmd);
    if (!queued?.length && !scripted.has(cmd)) return core.answer(cmd, wireArgs);
    const answer = queued?.length ? queued.shift() : scripted.get(cmd);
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
    files: core.files,
    uninstall: () => {
      window.webkit = previous;
    },
  };
}

/** Lets pending promise callbacks and zero-delay timers run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
