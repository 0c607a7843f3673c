// The application shell's key-value store behind the settings file.
// Every failure is passed to the caller as the error's text.

import { invoke } from './transport';

export interface StoreOptions {
  /** Write the file shortly after every change. */
  readonly autoSave: boolean;
  /** Values the store starts with when the file has none; null for none. */
  readonly defaults: Readonly<Record<string, unknown>> | null;
}

/** A value read from the store, and whether the key exists at all. */
export interface StoreEntry {
  readonly exists: boolean;
  readonly value: unknown;
}

/** An open key-value store, named by its file. */
export interface KeyValueStore {
  readonly path: string;
  get(key: string): Promise<StoreEntry>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

function isStoreEntry(value: unknown): value is StoreEntry {
  return (
    typeof value === 'object' && value !== null && typeof (value as { exists?: unknown }).exists === 'boolean'
  );
}

/** Opens (or reuses) the store kept in the file `path` of the application's data folder. */
export async function loadStore(path: string, options: StoreOptions): Promise<KeyValueStore> {
  await invoke('store:load', { path, autoSave: options.autoSave, defaults: options.defaults });
  return {
    path,
    async get(key) {
      const answer = await invoke('store:get', { path, key });
      if (!isStoreEntry(answer)) throw 'store:get answered an unexpected value';
      return { exists: answer.exists, value: answer.exists ? answer.value : undefined };
    },
    async set(key, value) {
      await invoke('store:set', { path, key, value });
    },
    async save() {
      await invoke('store:save', { path });
    },
  };
}
