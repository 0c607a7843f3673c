import type { Unlisten } from './nativeBridge';

/**
 * Event registrations owned together. Registering is asynchronous: one that
 * completes after `stop` is undone as soon as it does.
 */
export interface ListenerSet {
  keep(registration: Promise<Unlisten>): void;
  stop(): void;
}

export function createListenerSet(): ListenerSet {
  let active = true;
  const unlisteners: Unlisten[] = [];
  return {
    keep(registration) {
      registration.then(
        (unlisten) => (active ? unlisteners.push(unlisten) : unlisten()),
        () => {},
      );
    },
    stop() {
      active = false;
      for (const unlisten of unlisteners.splice(0)) unlisten();
    },
  };
}
