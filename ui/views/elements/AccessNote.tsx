import './elements.css';
import { usePrivacySettings } from './usePrivacySettings';

export interface AccessNoteProps {
  text: string;
  pane: 'camera' | 'microphone';
}

/** Shown in a card's drawer when access is denied: what to do, and the way there. */
export function AccessNote({ text, pane }: AccessNoteProps) {
  const settings = usePrivacySettings(pane);
  return (
    <div class="access-note">
      <div>
        <p class="access-note-text">{text}</p>
        {settings.refusal !== null && (
          <p class="access-note-refusal" role="alert">
            {settings.refusal}
          </p>
        )}
      </div>
      <button type="button" class="btn btn-plain btn-small" onClick={settings.open}>
        Open Settings
      </button>
    </div>
  );
}
