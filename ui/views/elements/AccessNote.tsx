import { useAppStore } from '../../model/store';
import './elements.css';

export interface AccessNoteProps {
  text: string;
  pane: 'camera' | 'microphone';
}

/** Shown in a card's drawer when access is denied: what to do, and the way there. */
export function AccessNote({ text, pane }: AccessNoteProps) {
  const native = useAppStore((s) => s.native);
  return (
    <div class="access-note">
      <p class="access-note-text">{text}</p>
      <button
        type="button"
        class="btn btn-plain btn-small"
        // Nothing is shown when the settings cannot be opened.
        onClick={() => void native.open_privacy_settings(pane).catch(() => undefined)}
      >
        Open Settings
      </button>
    </div>
  );
}
