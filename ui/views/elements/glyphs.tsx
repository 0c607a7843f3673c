import type { ComponentChildren } from 'preact';
import './elements.css';

interface GlyphProps {
  size?: number;
  class?: string;
}

function Glyph({
  size = 16,
  class: cls,
  strokeWidth = 1.9,
  children,
}: GlyphProps & { strokeWidth?: number; children: ComponentChildren }) {
  return (
    <svg
      class={cls ? `glyph ${cls}` : 'glyph'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={strokeWidth}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

/** A check mark for "pass", an exclamation mark (a stroke over a dot) otherwise. */
export function StateGlyph({ kind, size = 13 }: { kind: string; size?: number }) {
  return (
    <Glyph size={size} strokeWidth={3.2} class="state-glyph">
      {kind === 'pass' ? (
        <path d="M5 12.5l4.5 4.5L19 7.5" />
      ) : (
        <>
          <path d="M12 5v8.5" />
          <circle cx="12" cy="18.6" r="0.6" fill="currentColor" />
        </>
      )}
    </Glyph>
  );
}

export function GearGlyph(props: GlyphProps) {
  return (
    <Glyph {...props}>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2.8v2.4M12 18.8v2.4M21.2 12h-2.4M5.2 12H2.8M18.5 5.5l-1.7 1.7M7.2 16.8l-1.7 1.7M18.5 18.5l-1.7-1.7M7.2 7.2 5.5 5.5" />
      <circle cx="12" cy="12" r="6.6" />
    </Glyph>
  );
}

export function ChevronLeftGlyph(props: GlyphProps) {
  return (
    <Glyph {...props}>
      <path d="M14.5 5.5 8 12l6.5 6.5" />
    </Glyph>
  );
}

export function ChevronDownGlyph(props: GlyphProps) {
  return (
    <Glyph {...props}>
      <path d="M6 9.5l6 6 6-6" />
    </Glyph>
  );
}

export function RecheckGlyph(props: GlyphProps) {
  return (
    <Glyph {...props}>
      <path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3" />
      <path d="M19.5 4.5v4.2h-4.2" />
    </Glyph>
  );
}

export function PadlockGlyph(props: GlyphProps) {
  return (
    <Glyph {...props}>
      <rect x="5" y="10.5" width="14" height="10" rx="2.2" />
      <path d="M8.5 10.5V8a3.5 3.5 0 0 1 7 0v2.5" />
    </Glyph>
  );
}

export function CrossGlyph(props: GlyphProps) {
  return (
    <Glyph {...props}>
      <path d="M6.5 6.5l11 11M17.5 6.5l-11 11" />
    </Glyph>
  );
}
