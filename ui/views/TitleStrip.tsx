import { useAppStore } from '../model/store';
import { CrossGlyph, GearGlyph } from './elements/glyphs';

export interface TitleStripProps {
  /** The gear is absent during the onboarding. */
  showGear: boolean;
  onGear: () => void;
  /** Out of the keyboard's reach while something covers it. */
  inert?: boolean;
}

const ignore = (): void => {};

export function TitleStrip({ showGear, onGear, inert = false }: TitleStripProps) {
  const appWindow = useAppStore((s) => s.native.window);
  const onPointerDown = (e: PointerEvent): void => {
    // The strip moves the window; its buttons keep their clicks.
    if (e.button !== 0) return;
    if (e.target instanceof Element && e.target.closest('button')) return;
    appWindow.startDragging().catch(ignore);
  };
  return (
    <header class="title-strip" onPointerDown={onPointerDown} inert={inert}>
      <span class="title-dot" aria-hidden="true" />
      <span class="title-name">Okaylight</span>
      {showGear && (
        <button type="button" class="icon-button" aria-label="Settings" title="Settings" onClick={onGear}>
          <GearGlyph size={15} />
        </button>
      )}
      <button
        type="button"
        class="icon-button"
        aria-label="Close"
        title="Close"
        onClick={() => appWindow.hide().catch(ignore)}
      >
        <CrossGlyph size={15} />
      </button>
    </header>
  );
}
