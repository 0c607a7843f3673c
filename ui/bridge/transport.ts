// The one channel to the native core. Calls go through WebKit's script
// message handler with reply; events arrive through the hub that this module
// puts on `window.__okaylight`. Under `vite dev` in a plain browser an
// in-memory stand-in answers instead (never part of the production bundle).

import type { NativeMessage, Transport } from './wire';

export type { NativeMessage, Transport } from './wire';

export interface NativeHandler {
  postMessage(message: NativeMessage): Promise<unknown>;
}

export interface EventHub {
  emit(name: string, payload: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { okaylight?: NativeHandler } };
    __okaylight?: EventHub;
  }
}

/**
 * The text of a rejection: WebKit rejects with an Error carrying the native text.
 * Always a text: a reason whose message or text form cannot be read (an object
 * without a prototype, a throwing getter or toString) gives a fixed one.
 */
export function errorText(reason: unknown): string {
  try {
    if (typeof reason === 'string') return reason;
    if (typeof reason === 'object' && reason !== null && 'message' in reason) {
      const { message } = reason;
      if (typeof message === 'string') return message;
    }
    return String(reason);
  } catch {
    // falls through to the fixed text
  }
  return 'unknown error';
}

let devTransport: Promise<Transport> | undefined;

function transport(): Transport | Promise<Transport> {
  // Looked up on every call: the handler may be installed after this module loads.
  const handler = window.webkit?.messageHandlers?.okaylight;
  if (handler) return (message) => handler.postMessage(message);
  // Unit tests install their own fake core; the stand-in is for a browser tab.
  if (import.meta.env.DEV && import.meta.env.MODE !== 'test') {
    devTransport ??= import('./devTransport').then((m) => m.createDevTransport());
    return devTransport;
  }
  return () => Promise.reject(new Error('the native core is not available'));
}

/** Calls the native core. Rejects with the error's text (a string), never an Error object. */
export async function invoke(cmd: string, args: Readonly<Record<string, unknown>> = {}): Promise<unknown> {
  const send = await transport();
  try {
    return await send({ cmd, args });
  } catch (reason) {
    throw errorText(reason);
  }
}

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();

/** Hands an event to the listeners registered now; dropped when there are none. */
export function emitEvent(name: string, payload: unknown): void {
  for (const listener of [...(listeners.get(name) ?? [])]) {
    try {
      listener(payload);
    } catch (error) {
      // One faulty listener must not keep the event from the others.
      console.error(`listener of "${name}" failed`, error);
    }
  }
}

/** Registers a listener; resolves to the function that removes it again. */
export async function listen(name: string, listener: Listener): Promise<() => void> {
  installEventHub();
  // A wrapper, so the same callback registered twice is removed once per unlisten.
  const entry: Listener = (payload) => listener(payload);
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  set.add(entry);
  return () => {
    set.delete(entry);
  };
}

/** Defines the hub the native core calls; idempotent. */
export function installEventHub(): void {
  if (window.__okaylight?.emit !== emitEvent) window.__okaylight = { emit: emitEvent };
}

installEventHub();
