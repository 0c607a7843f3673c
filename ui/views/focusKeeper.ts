// Keyboard focus that stays with the user. When the control holding the
// focus goes away ("Allow" once answered, the speaker's Yes/No), is
// disabled ("Say something" while listening) or is covered by an inert
// layer, the browser drops the focus to the page's body, and the next Tab
// starts over from the top of the window. Here it moves instead to the
// nearest control still there (a heading the view has made anew when the
// heading had it), or, after an inert spell, back to where it was.

const CONTROLS = 'button, select, input, textarea, a[href], [tabindex]:not([tabindex="-1"])';

/** Whether `el` can hold the focus now: in the document, enabled, not inert, not hidden. */
export function canHoldFocus(el: Element): boolean {
  if (!(el instanceof HTMLElement) || !el.isConnected) return false;
  if ((el as HTMLButtonElement).disabled === true) return false;
  return el.closest('[inert], [hidden], [aria-hidden="true"]') === null;
}

/** The first control inside `container` that can hold the focus. */
export function firstControl(container: Element): HTMLElement | null {
  for (const el of container.querySelectorAll<HTMLElement>(CONTROLS)) if (canHoldFocus(el)) return el;
  return null;
}

/**
 * Where a focus lost from `lost` goes inside `ancestor`: a heading the view
 * has made anew (a view's heading holds the focus when the view opens), else
 * the first control.
 */
function successor(lost: HTMLElement, ancestor: Element): HTMLElement | null {
  if (/^H[1-6]$/.test(lost.tagName)) {
    const heading = ancestor.querySelector<HTMLElement>(lost.tagName);
    if (heading !== null && canHoldFocus(heading)) {
      if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
      return heading;
    }
  }
  return firstControl(ancestor);
}

/** Keeps the focus inside `root` from being lost; returns the operation that stops it. */
export function keepFocus(root: HTMLElement): () => void {
  const doc = root.ownerDocument;
  let last: HTMLElement | null = null;
  /** Ancestors of `last` inside `root`, nearest first, taken while it had the focus. */
  let trail: HTMLElement[] = [];
  /** The focus fell under an inert layer with nowhere to go: it returns once the layer lifts. */
  let stranded = false;

  const onFocusIn = (e: FocusEvent): void => {
    if (!(e.target instanceof HTMLElement) || !root.contains(e.target)) return;
    last = e.target;
    stranded = false;
    trail = [];
    for (let el = e.target.parentElement; el && root.contains(el); el = el.parentElement) trail.push(el);
  };

  const dropped = (): boolean => {
    const active = doc.activeElement;
    return active === null || active === doc.body || active === last;
  };

  const check = (): void => {
    if (last === null || !dropped()) return;
    if (canHoldFocus(last)) {
      // Still focusable: either the user let go of the focus (nothing to
      // do), or an inert layer over it has lifted.
      if (stranded && doc.activeElement !== last) last.focus();
      stranded = false;
      return;
    }
    for (const ancestor of trail) {
      if (!ancestor.isConnected) continue;
      const next = successor(last, ancestor);
      if (next !== null) {
        next.focus();
        return;
      }
    }
    stranded = last.isConnected;
  };

  const onFocusOut = (): void => queueMicrotask(check);
  const observer = new MutationObserver(check);
  observer.observe(root, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['disabled', 'inert', 'hidden', 'aria-hidden'],
  });
  root.addEventListener('focusin', onFocusIn);
  root.addEventListener('focusout', onFocusOut);
  return () => {
    observer.disconnect();
    root.removeEventListener('focusin', onFocusIn);
    root.removeEventListener('focusout', onFocusOut);
  };
}
