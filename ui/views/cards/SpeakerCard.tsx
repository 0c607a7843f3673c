import type { SpeakerCheck } from '../../checks/speakerController';
import { useAppStore, useAppStoreApi } from '../../model/store';
import { DeviceCheckCard } from '../elements/DeviceCheckCard';
import { DeviceSelect } from '../elements/DeviceSelect';
import { LineIcon } from '../elements/LineIcon';
import { StateGlyph } from '../elements/glyphs';
import { useShown } from '../useShown';
import './SpeakerCard.css';

export interface SpeakerCardProps {
  speaker: SpeakerCheck;
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

/** The speaker check's card: the test tone, the question after it and the output device. */
export function SpeakerCard({ speaker, index, expanded = false, onToggle }: SpeakerCardProps) {
  const store = useAppStoreApi();
  const result = useAppStore((s) => s.results.speaker);
  const speakers = useAppStore((s) => s.speakers);
  const chosen = useAppStore((s) => s.settings.defaultDevices.speaker);
  const { played, heard } = useShown(speaker.prompt);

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
          onClick={() => void speaker.play()}
        >
          {!played && <LineIcon name="speaker" size={15} />}
          {played ? 'Play again' : 'Play test tone'}
        </button>
        {played && heard === null && (
          <div class="spk-ask" role="group" aria-label="Did you hear it?">
            <span class="spk-question">Did you hear it?</span>
            <button type="button" class="btn btn-plain btn-small" onClick={() => speaker.answer(true)}>
              Yes
            </button>
            <button type="button" class="btn btn-ghost btn-small" onClick={() => speaker.answer(false)}>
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
