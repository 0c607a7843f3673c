// What a check shows on its card beside its record (a live preview's state,
// a voice test's countdown, the speaker's question), for checks that keep
// state between runs.

/** A value a check shows on its card beside its record, kept so that a card drawn later starts from it. */
export class Shown<T> {
  private readonly listeners = new Set<(value: T) => void>();

  constructor(private value: T) {}

  get current(): T {
    return this.value;
  }

  set(value: T): void {
    this.value = value;
    for (const listener of [...this.listeners]) listener(value);
  }

  /** Calls `listener` with every later value; returns the function that stops it. */
  subscribe(listener: (value: T) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }
}
