import { useState } from 'preact/hooks';
import { nativeBridge } from '../bridge/nativeBridge';
import { getUserMedia, stopTracks } from '../checks/media';
import { HeroRing } from './elements/HeroRing';
import { PadlockGlyph, StateGlyph } from './elements/glyphs';
import { LineIcon, type LineIconName } from './elements/LineIcon';
import './OnboardingView.css';

type Access = 'idle' | 'granted' | 'denied';

interface AccessCard {
  icon: LineIconName;
  title: string;
  why: string;
  pane: 'camera' | 'microphone';
  constraints: MediaStreamConstraints;
}

const CARDS: readonly AccessCard[] = [
  {
    icon: 'camera',
    title: 'Camera',
    why: "So we can show your face and check you're framed up.",
    pane: 'camera',
    constraints: { video: true },
  },
  {
    icon: 'mic',
    title: 'Microphone',
    why: 'So we can watch your levels. Never recorded, never stored.',
    pane: 'microphone',
    constraints: { audio: true },
  },
];

const BLOCKED = 'Blocked. Flip it on in System Settings.';

/** Asks for one kind of capture and lets go of it at once: only the answer matters. */
async function requestAccess(constraints: MediaStreamConstraints): Promise<Access> {
  try {
    stopTracks(await getUserMedia(constraints));
    return 'granted';
  } catch {
    return 'denied';
  }
}

function AccessRow({ card, access, onAllow }: { card: AccessCard; access: Access; onAllow: () => void }) {
  return (
    <div class="onb-card rise-in" data-access={access} role="group" aria-label={card.title}>
      <span class="onb-card-icon">
        <LineIcon name={card.icon} />
      </span>
      <div>
        <div class="onb-card-title">{card.title}</div>
        <div class="onb-card-text">{access === 'denied' ? BLOCKED : card.why}</div>
      </div>
      {access === 'idle' && (
        <button type="button" class="btn btn-accent btn-small" onClick={onAllow}>
          Allow
        </button>
      )}
      {access === 'granted' && (
        <span class="pill" data-look="pass">
          <StateGlyph kind="pass" />
          <span class="pill-text">Allowed</span>
        </span>
      )}
      {access === 'denied' && (
        <button
          type="button"
          class="btn btn-plain btn-small"
          // The pane opens outside the page; if it cannot, there is nothing more to offer here.
          onClick={() => void nativeBridge.open_privacy_settings(card.pane).catch(() => undefined)}
        >
          Settings
        </button>
      )}
    </div>
  );
}

export interface OnboardingViewProps {
  onDone: () => void;
}

export function OnboardingView({ onDone }: OnboardingViewProps) {
  const [access, setAccess] = useState<Record<AccessCard['pane'], Access>>({ camera: 'idle', microphone: 'idle' });
  const allow = (card: AccessCard): void => {
    void requestAccess(card.constraints).then((state) => setAccess((a) => ({ ...a, [card.pane]: state })));
  };
  const ready = access.camera === 'granted' && access.microphone === 'granted';
  return (
    <section class="onb" aria-label="Welcome">
      <div class="onb-intro rise-in">
        <HeroRing size={64} phase="checking" progress={0} />
        <h1 class="onb-title">Welcome to Okaylight</h1>
        <p class="onb-line">Two quick yeses and you'll get a calm green light before every call.</p>
      </div>
      {CARDS.map((card) => (
        <AccessRow key={card.pane} card={card} access={access[card.pane]} onAllow={() => allow(card)} />
      ))}
      <button type="button" class="btn btn-accent onb-start" disabled={!ready} onClick={onDone}>
        Run my first check
      </button>
      <p class="onb-note">
        <PadlockGlyph size={13} />
        All checked on-device. Nothing leaves your computer.
      </p>
    </section>
  );
}
