import { useEffect, useMemo, useState } from 'preact/hooks';
import { verdictPhase, type Verdict } from '../model/checks';
import { HeroRing } from './elements/HeroRing';
import { createTakeover, type Takeover, type TakeoverPhase } from './CompletionTakeover';
import './Completion.css';

/** The overlay's phase and the operation that plays it; its timers end with the caller. */
export function useTakeover(): [TakeoverPhase, Takeover] {
  const [phase, setPhase] = useState<TakeoverPhase>(null);
  const takeover = useMemo(() => createTakeover(setPhase), []);
  useEffect(() => () => takeover.cancel(), [takeover]);
  return [phase, takeover];
}

export function isGreen(verdict: Verdict): boolean {
  return verdict === 'ready' || verdict === 'ready-with-notes';
}

export interface TakeoverOverlayProps {
  phase: 'in' | 'out';
  verdict: Verdict;
}

/**
 * The full-window "READY" moment. It is seen, not read: the page's
 * announcer speaks the verdict, once.
 */
export function TakeoverOverlay({ phase, verdict }: TakeoverOverlayProps) {
  const line =
    verdict === 'ready-with-notes'
      ? 'Good to go, with a couple of footnotes.'
      : "Lights are green. Go get 'em.";
  return (
    <div class="takeover" data-phase={phase} aria-hidden="true">
      <HeroRing size={140} phase={verdictPhase(verdict)} progress={1} />
      <p class="takeover-word">READY</p>
      <p class="takeover-line">{line}</p>
    </div>
  );
}
