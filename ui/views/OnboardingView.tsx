import { useState } from 'preact/hooks';
import { deviceMissing, getUserMedia, mediaErrorName, stopTracks } from '../checks/media';
import { HeroRing } from './elements/HeroRing';
import { PadlockGlyph, StateGlyph } from './elements/glyphs';
import { LineIcon, type LineIconName } from './elements/LineIcon';
import { usePrivacySettings } from './elements/usePrivacySettings';
import './OnboardingView.css';

/** "failed": access may be allowed, but the device is missing or busy. */
type Access = 'idle' | 'granted' | 'denied' | 'failed';

/** Why a request failed when it was not refused, in the card's words. */
type FailureTexts = { missing: string; busy: string; other: string };

interface AccessCard {
  icon: LineIconName;
  title: string;
  why: string;
  pane: 'camera' | 'microphone';
  constraints: MediaStreamConstraints;
  kind: 'videoinput' | 'audioinput';
  failures: FailureTexts;
}

const CARDS: readonly AccessCard[] = [
  {
    icon: 'camera',
    title: 'Camera',
    why: "So we can show your face and check you're framed up.",
    pane: 'camera',
    constraints: { video: true },
    kind: 'videoinput',
    failures: {
      missing: 'No camera in sight.',
      busy: "Another app's hogging the camera right now.",
      other: "Couldn't wake the camera.",
    },
  },
  {
    icon: 'mic',
    title: 'Microphone',
    why: 'So we can watch your levels. Never recorded, never stored.',
    pane: 'microphone',
    constraints: { audio: true },
    kind: 'audioinput',
    failures: {
      missing: 'No mic in sight.',
      busy: "Another app's hogging the mic right now.",
      other: "Couldn't wake the mic.",
    },
  },
];

const BLOCKED = 'Blocked. Flip it on in System Settings.';

interface Answer {
  access: Access;
  /** The card's line for a failed request. */
  why?: string;
}

const REFUSED = new Set(['NotAllowedError', 'SecurityError']);

/** Asks for one kind of capture and lets go of it at once: only the answer matters. */
async function requestAccess(card: AccessCard): Promise<Answer> {
  try {
    stopTracks(await getUserMedia(card.constraints));
    return { access: 'granted' };
  } catch (error) {
    const name = mediaErrorName(error);
    if (name !== undefined && REFUSED.has(name)) return { access: 'denied', why: BLOCKED };
    if (await deviceMissing(error, card.kind)) return { access: 'failed', why: card.failures.missing };
    if (name === 'NotReadableError' || name === 'AbortError')
      return { access: 'failed', why: card.failures.busy };
    return { access: 'failed', why: card.failures.other };
  }
}

function AccessRow({ card, answer, onAllow }: { card: AccessCard; answer: Answer; onAllow: () => void }) {
  const settings = usePrivacySettings(card.pane);
  const { access } = answer;
  return (
    <div class="onb-card rise-in" data-access={access} role="group" aria-label={card.title}>
      <span class="onb-card-icon">
        <LineIcon name={card.icon} />
      </span>
      <div>
        <div class="onb-card-title">{card.title}</div>
        <div class="onb-card-text">{answer.why ?? card.why}</div>
        {access === 'denied' && settings.refusal !== null && (
          <div class="onb-card-refusal" role="alert">
            {settings.refusal}
          </div>
        )}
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
      {(access === 'denied' || access === 'failed') && (
        <div class="onb-card-actions">
          {access === 'denied' && (
            <button type="button" class="btn btn-plain btn-small" onClick={settings.open}>
              Settings
            </button>
          )}
          <button type="button" class="btn btn-ghost btn-small" onClick={onAllow}>
            Try again
          </button>
        </div>
      )}
    </div>
  );
}

export interface OnboardingViewProps {
  onDone: () => void;
}

/**
 * A request that fails (refused, no device, device busy) says why and can be
 * tried again. Once each card has had its answer the user can go on: the
 * first check runs with what works and shows what does not, so a computer
 * without a camera is not held in the onboarding at every start.
 */
export function OnboardingView({ onDone }: OnboardingViewProps) {
  const [answers, setAnswers] = useState<Record<AccessCard['pane'], Answer>>({
    camera: { access: 'idle' },
    microphone: { access: 'idle' },
  });
  const allow = (card: AccessCard): void => {
    void requestAccess(card).then((answer) => setAnswers((a) => ({ ...a, [card.pane]: answer })));
  };
  const all = Object.values(answers);
  const answered = all.every((a) => a.access !== 'idle');
  const missing = all.some((a) => a.access === 'denied' || a.access === 'failed');
  return (
    <section class="onb" aria-label="Welcome">
      <div class="onb-intro rise-in">
        <HeroRing size={64} phase="checking" progress={0} />
        <h1 class="onb-title">Welcome to Okaylight</h1>
        <p class="onb-line">Two quick yeses and you'll get a calm green light before every call.</p>
      </div>
      {CARDS.map((card) => (
        <AccessRow key={card.pane} card={card} answer={answers[card.pane]} onAllow={() => allow(card)} />
      ))}
      {answered && missing && (
        <p class="onb-go-on">You can go on without it: the first check shows what's missing.</p>
      )}
      <button type="button" class="btn btn-accent onb-start" disabled={!answered} onClick={onDone}>
        Run my first check
      </button>
      <p class="onb-note">
        <PadlockGlyph size={13} />
        All checked on-device. Nothing leaves your computer.
      </p>
    </section>
  );
}
