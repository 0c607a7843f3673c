// The page's one polite live region. Screen readers speak what it says
// without taking the user's place; several live regions (one per card)
// would talk over each other, so every announcement goes through this one.

export interface Announcer {
  /** Says `text` once; texts said within the same task are spoken together. */
  say(text: string): void;
  /** Takes the region out of the document. */
  stop(): void;
}

/** Hidden from sight, not from assistive technology. */
export const ANNOUNCER_CLASS = 'sr-only';

export function createAnnouncer(doc: Document): Announcer {
  const region = doc.createElement('div');
  region.className = ANNOUNCER_CLASS;
  region.setAttribute('role', 'status');
  region.setAttribute('aria-live', 'polite');
  region.setAttribute('aria-atomic', 'true');
  region.dataset.announcer = '';
  doc.body.append(region);

  let pending: string[] = [];
  let last = '';
  const flush = (): void => {
    if (pending.length === 0) return;
    let text = pending.join(' ');
    pending = [];
    // The same words again are no change to a live region: a trailing
    // no-break space makes them one, so a repeated outcome is spoken again.
    if (text === last) text += '\u00a0';
    last = text;
    region.textContent = text;
  };
  return {
    say(text) {
      if (pending.length === 0) queueMicrotask(flush);
      pending.push(text);
    },
    stop() {
      pending = [];
      region.remove();
    },
  };
}
