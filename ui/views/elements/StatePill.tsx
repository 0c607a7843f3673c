import type { CheckState } from '../../model/checks';
import { StateGlyph } from './glyphs';
import './elements.css';

type PillLook = 'checking' | 'idle' | 'info' | 'warn' | 'fail' | 'pass';

interface PillFace {
  look: PillLook;
  glyph: 'spinner' | 'pass' | 'alert' | null;
  text: string;
}

/** What a state looks like as a pill; any state not listed shows as passed. */
export function pillFace(state: CheckState | string): PillFace {
  switch (state) {
    case 'checking':
      return { look: 'checking', glyph: 'spinner', text: 'Checking' };
    case 'idle':
      return { look: 'idle', glyph: null, text: 'Waiting' };
    case 'untested':
      return { look: 'info', glyph: null, text: 'Test' };
    case 'skipped':
      return { look: 'idle', glyph: null, text: 'Skipped' };
    case 'warn':
      return { look: 'warn', glyph: 'alert', text: 'Heads up' };
    case 'fail':
      return { look: 'fail', glyph: 'alert', text: 'Fix' };
    case 'needs-permission':
      return { look: 'fail', glyph: 'alert', text: 'Allow' };
    default:
      return { look: 'pass', glyph: 'pass', text: 'Good' };
  }
}

export function StatePill({ state }: { state: CheckState }) {
  const face = pillFace(state);
  return (
    <span class="pill" data-look={face.look}>
      {face.glyph === 'spinner' && <span class="pill-spinner" aria-hidden="true" />}
      {face.glyph === 'pass' && <StateGlyph kind="pass" />}
      {face.glyph === 'alert' && <StateGlyph kind="alert" />}
      <span class="sr-only">Status: </span>
      <span class="pill-text">{face.text}</span>
    </span>
  );
}
