import { useState } from 'preact/hooks';
import type { AppState } from '../../model/createAppStore';
import { useAppStore, useAppStoreApi, useController } from '../../model/store';
import {
  SPEAKER_HEARD,
  SPEAKER_NOT_HEARD,
  SPEAKER_NO_OUTPUT,
  SPEAKER_UNTESTED,
  playTestTone,
  soundOutputReachable,
} from '../../checks/speaker';
import { DeviceCheckCard } from '../elements/DeviceCheckCard';
import { DeviceSelect } from '../elements/DeviceSelect';
import { LineIcon } from '../elements/LineIcon';
import { StateGlyph } from '../elements/glyphs';
import './SpeakerCard.css';

export interface SpeakerCardProps {
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

type Heard = 'yes' | 'no' | null;

const speakerRestartKeys = (s: AppState) => [s.tokens.speaker];

/**
 * The one check the page cannot judge: it plays a test tone and the user's
 * answer becomes the result. Every run starts over as untested.
 */
export function SpeakerCard({ index, expanded = false, onToggle }: SpeakerCardProps) {
  const store = useAppStoreApi();
  const result = useAppStore((s) => s.results.speaker);
  const speakers = useAppStore((s) => s.speakers);
  const chosen = useAppStore((s) => s.settings.defaultDevices.speaker);
  const [played, setPlayed] = useState(false);
  const [heard, setHeard] = useState<Heard>(null);

  // Without any sound output the check fails at once: nobody can hear a
  // tone, and the verdict must not wait for an answer to say "ready".
  useController(speakerRestartKeys, async (mark, api) => {
    setPlayed(false);
    setHeard(null);
    api.getState().setResult(SPEAKER_UNTESTED);
    if (!(await soundOutputReachable()) && !mark.cancelled) api.getState().setResult(SPEAKER_NO_OUTPUT);
  });

  const play = async () => {
    if (!(await soundOutputReachable())) {
      store.getState().setResult(SPEAKER_NO_OUTPUT);
      return;
    }
    // Ask before the tone is made: if no sound comes out, the answer says so.
    setPlayed(true);
    void playTestTone();
  };

  const answer = (yes: boolean) => () => {
    setHeard(yes ? 'yes' : 'no');
    store.getState().setResult(yes ? SPEAKER_HEARD : SPEAKER_NOT_HEARD);
  };

  return (
    <DeviceCheckCard
      icon="speaker"
      title="Speaker"
      result={result}
      index={index}
      expanded={expanded}
      onToggle={onToggle}
    >
      <div class="spk-row">
        <button
          type="button"
          class={played ? 'btn btn-plain btn-small' : 'btn btn-accent btn-small'}
          onClick={() => void play()}
        >
          {!played && <LineIcon name="speaker" size={15} />}
          {played ? 'Play again' : 'Play test tone'}
        </button>
        {played && heard === null && (
          <div class="spk-ask" role="group" aria-label="Did you hear it?">
            <span class="spk-question">Did you hear it?</span>
            <button type="button" class="btn btn-plain btn-small" onClick={answer(true)}>
              Yes
            </button>
            <button type="button" class="btn btn-ghost btn-small" onClick={answer(false)}>
              No
            </button>
          </div>
        )}
        {heard === 'yes' && (
          <span class="spk-done">
            <StateGlyph kind="pass" />
            All set
          </span>
        )}
      </div>
      <div class="spk-output">
        {speakers.length > 0 ? (
          <DeviceSelect
            devices={speakers}
            value={chosen}
            label="Output device"
            onChange={(id) => store.getState().selectDevice('speaker', id)}
          />
        ) : (
          <span class="spk-default">System default output</span>
        )}
      </div>
    </DeviceCheckCard>
  );
}
