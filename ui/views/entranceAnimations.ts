// The page loads and lays out while its window is hidden, where animations
// do not advance: the entrance animations queued then would all start on
// the first show, cards rising from transparent. When the page becomes
// visible, every animation that ends jumps to its end, so the first frame
// shows the content in place.
export function finishEntranceAnimationsWhenShown(): void {
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) return;
    for (const animation of document.getAnimations()) {
      if (animation.effect?.getComputedTiming().iterations !== Infinity) animation.finish();
    }
  });
}
