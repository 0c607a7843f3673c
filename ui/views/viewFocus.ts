// Where the focus goes when the window's content changes: to the heading of
// the view now shown, so that a screen reader reads where the user is and
// the next Tab reaches the view's first control. The window's title strip
// (Settings, Close) is never where a show leaves the focus: a re-show after
// Close would otherwise keep it on Close, and Enter would hide the window
// again.

/** Marks the heading the focus goes to; it takes the focus without joining the tab order. */
export function focusViewStart(content: HTMLElement | null): void {
  const heading = content?.querySelector<HTMLElement>('h1');
  if (!heading) return;
  if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
  heading.focus({ preventScroll: true });
}

/**
 * On each show of the window, moves the focus to the view's heading when it
 * is nowhere or on the title strip; returns the operation that stops it.
 */
export function focusContentOnShow(
  doc: Document,
  strip: () => Element | null,
  focusStart: () => void,
): () => void {
  const onVisibility = (): void => {
    if (doc.hidden) return;
    const active = doc.activeElement;
    if (active === null || active === doc.body || strip()?.contains(active) === true) focusStart();
  };
  doc.addEventListener('visibilitychange', onVisibility);
  return () => doc.removeEventListener('visibilitychange', onVisibility);
}

/**
 * Escape as the desktop's dialogs know it: it leaves the settings, and from
 * any other view hides the window. A key some control has used already
 * (an open list, the shortcut recorder) is left alone.
 */
export function listenForEscape(target: Window, leave: () => void): () => void {
  const onKey = (e: KeyboardEvent): void => {
    if (e.key !== 'Escape' || e.defaultPrevented || e.isComposing) return;
    e.preventDefault();
    leave();
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
