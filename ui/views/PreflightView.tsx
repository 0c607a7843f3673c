import { headTexts, resultsInOrder, verdictPhase, type CheckId } from '../model/checks';
import { useAppStore } from '../model/store';
import { BeforeCallStrip } from './BeforeCallStrip';
import { isGreen } from './Completion';
import { HeroRing } from './elements/HeroRing';
import { PadlockGlyph, RecheckGlyph } from './elements/glyphs';
import { FixCard, firstFailing } from './FixCard';
import { NotesList, notesOf } from './NotesList';
import { CameraCard } from './cards/CameraCard';
import { MicCard } from './cards/MicCard';
import { NetworkCard } from './cards/NetworkCard';
import { NoiseCard } from './cards/NoiseCard';
import { SpeakerCard } from './cards/SpeakerCard';
import { PromoNudge } from './PromoNudge';
import { usePreflightChecks } from './usePreflightChecks';
import './PreflightView.css';

export interface PreflightViewProps {
  expandedCard: CheckId | null;
  onToggleCard: (id: CheckId) => void;
  /** Plays the completion overlay again from the emblem. */
  onReplay: () => void;
}

function Head({ onReplay }: { onReplay: () => void }) {
  const overall = useAppStore((s) => s.overall);
  const { status, sub } = headTexts(overall);
  const ring = (
    <HeroRing size={46} phase={verdictPhase(overall)} progress={overall === 'checking' ? 0.6 : 1} />
  );
  return (
    <div class="pf-head">
      {isGreen(overall) ? (
        <button
          type="button"
          class="pf-emblem"
          data-replay=""
          title="Replay"
          aria-label="Replay"
          onClick={onReplay}
        >
          {ring}
        </button>
      ) : (
        <div class="pf-emblem">{ring}</div>
      )}
      <div class="pf-head-text">
        <h1 class="pf-status">{status}</h1>
        <p class="pf-sub">{sub}</p>
      </div>
    </div>
  );
}

export function PreflightView({ expandedCard, onToggleCard, onReplay }: PreflightViewProps) {
  const checks = usePreflightChecks();
  const overall = useAppStore((s) => s.overall);
  const results = useAppStore((s) => s.results);
  const dismissed = useAppStore((s) => s.settings.hushPadNudgeDismissed);
  const runPreflight = useAppStore((s) => s.runPreflight);
  const records = resultsInOrder(results);
  const drawer = (id: CheckId) => ({ expanded: expandedCard === id, onToggle: () => onToggleCard(id) });

  return (
    <div class="pf">
      <Head onReplay={onReplay} />
      <BeforeCallStrip />
      {overall === 'not-ready' && firstFailing(records) && <FixCard />}
      {overall === 'ready-with-notes' && notesOf(records).length > 0 && <NotesList />}
      <div class="pf-cards">
        <CameraCard camera={checks.camera} index={0} {...drawer('camera')} />
        <MicCard mic={checks.mic} index={1} {...drawer('mic')} />
        <NoiseCard index={2} />
        <SpeakerCard speaker={checks.speaker} index={3} {...drawer('speaker')} />
        <NetworkCard index={4} {...drawer('network')} />
      </div>
      <footer class="pf-footer">
        <button
          type="button"
          class="btn btn-ghost btn-small"
          disabled={overall === 'checking'}
          onClick={runPreflight}
        >
          <RecheckGlyph size={14} />
          Re-check
        </button>
        <span class="local-note">
          <PadlockGlyph size={13} />
          Local only
        </span>
      </footer>
      {isGreen(overall) && dismissed !== true && <PromoNudge />}
    </div>
  );
}
