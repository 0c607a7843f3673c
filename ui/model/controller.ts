// Check controllers, and the shape of a check module: each exports a `Check`,
// what restarts it and one run. A controller watches a fixed set of restart
// keys in the store; when it starts, and whenever one of the keys takes a new value, it
// cancels its current run and starts a new one. Stale work is made harmless
// by the run's cancellation mark, never by locks: after every wait a run
// looks at `mark.cancelled` and, if set, releases what it holds and publishes
// nothing.

import type { AppState, AppStore } from './store';

/** The cancellation mark of one run. */
export interface RunMark {
  readonly cancelled: boolean;
  /** Aborted on cancellation; hand it to fetch and other abortable waits. */
  readonly signal: AbortSignal;
  /** Registers a release to run at cancellation (at once if already cancelled). */
  onCancel(release: () => void): void;
}

/** Selects the restart keys; compared element by element with Object.is. */
export type RestartKeys = (state: AppState) => readonly unknown[];

export type ControllerRun = (mark: RunMark, store: AppStore) => void | Promise<void>;

export interface Controller {
  /** Cancels the current run and starts nothing more (the main view was left). */
  stop(): void;
}

class Mark implements RunMark {
  private readonly abort = new AbortController();
  private readonly releases: (() => void)[] = [];

  get cancelled(): boolean {
    return this.abort.signal.aborted;
  }

  get signal(): AbortSignal {
    return this.abort.signal;
  }

  onCancel(release: () => void): void {
    if (this.cancelled) release();
    else this.releases.push(release);
  }

  cancel(): void {
    if (this.cancelled) return;
    this.abort.abort();
    for (const release of this.releases.splice(0)) {
      try {
        release();
      } catch (error) {
        console.error('releasing a cancelled check run failed', error);
      }
    }
  }
}

function sameKeys(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

/** Starts a controller: its first run now, a fresh run on every change of its keys. */
export function startController(store: AppStore, restartKeys: RestartKeys, run: ControllerRun): Controller {
  let keys = restartKeys(store.getState());
  let mark = new Mark();
  let stopped = false;

  // Runs start synchronously, inside the update that restarted them, so no
  // other work can slip in between the cancellation and the fresh start.
  const start = () => {
    const failed = (error: unknown) => console.error('check run failed', error);
    try {
      void Promise.resolve(run(mark, store)).catch(failed);
    } catch (error) {
      failed(error);
    }
  };

  const restart = () => {
    mark.cancel();
    mark = new Mark();
    start();
  };

  const unsubscribe = store.subscribeSettled(() => {
    if (stopped) return;
    const next = restartKeys(store.getState());
    if (sameKeys(keys, next)) return;
    keys = next;
    restart();
  });

  start();

  return {
    stop() {
      if (stopped) return;
      stopped = true;
      unsubscribe();
      mark.cancel();
    },
  };
}

export interface Check {
  /** A new value of any of these keys cancels the current run and starts a fresh one. */
  readonly restartKeys: RestartKeys;
  readonly run: ControllerRun;
  /** Lets go of what outlives single runs (an open camera, a voice test) when the checks stop. */
  readonly release?: () => void;
}

/**
 * Starts the checks in the order given, each with a first run now; the
 * function returned stops them all, in the same order, and releases each.
 */
export function startChecks(store: AppStore, checks: readonly Check[]): () => void {
  const controllers = checks.map((check) => startController(store, check.restartKeys, check.run));
  return () => {
    checks.forEach((check, i) => {
      controllers[i]?.stop();
      check.release?.();
    });
  };
}
