import type { NativePort } from '../bridge/nativeBridge';
import { CrossGlyph } from './elements/glyphs';
import { useAppStore } from '../model/store';
import './Completion.css';

/** The maker's site; the query tells it where the visit came from. */
export const PROMO_URL = 'https://hushpad.app/?ref=okaylight';

/** Opens the promotion in the default browser; a failure is only logged by the bridge. */
export function openPromotion(native: NativePort): void {
  void native.open_external_url(PROMO_URL);
}

export function PromoNudge() {
  const patchSettings = useAppStore((s) => s.patchSettings);
  const native = useAppStore((s) => s.native);
  return (
    <aside class="promo" aria-label="Hushpad">
      <button
        type="button"
        class="icon-button promo-dismiss"
        aria-label="Dismiss"
        title="Dismiss"
        onClick={() => patchSettings({ hushPadNudgeDismissed: true })}
      >
        <CrossGlyph size={14} />
      </button>
      <img class="promo-wordmark" src="/hushpad-wordmark.png" alt="Hushpad" height={17} />
      <p class="promo-title">Cleared to go. Want the controls to match?</p>
      <p class="promo-line">One-tap mute, camera, and screen-share the moment you join the call.</p>
      <button type="button" class="btn btn-small promo-try" onClick={() => openPromotion(native)}>
        Try Hushpad
      </button>
    </aside>
  );
}
