// Batching of the store's updates for the check controllers: an action may
// make several updates and call other actions, yet the controllers hear of
// it once, after the outermost action, so one action restarts a check at
// most once. An update made outside any action is heard of at once.

export interface Batching {
  /** Wraps an action so that the settled notification waits for the outermost one. */
  action<A extends unknown[]>(body: (...args: A) => void): (...args: A) => void;
  /** The store calls it after each of its updates. */
  updated(): void;
  /** Calls `listener` once per settled update; returns the function that stops it. */
  subscribeSettled(listener: () => void): () => void;
}

export function createBatching(): Batching {
  const listeners = new Set<() => void>();
  let actionDepth = 0;
  let updatedInAction = false;

  const notifySettled = () => {
    for (const listener of [...listeners]) listener();
  };

  return {
    action:
      <A extends unknown[]>(body: (...args: A) => void) =>
      (...args: A): void => {
        actionDepth += 1;
        try {
          body(...args);
        } finally {
          actionDepth -= 1;
          if (actionDepth === 0 && updatedInAction) {
            updatedInAction = false;
            notifySettled();
          }
        }
      },

    updated() {
      if (actionDepth > 0) updatedInAction = true;
      else notifySettled();
    },

    subscribeSettled(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
