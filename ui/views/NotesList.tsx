import type { CheckResult } from '../model/checks';
import { resultsInOrder } from '../model/checks';
import { useAppStore } from '../model/store';
import { StateGlyph } from './elements/glyphs';
import './Completion.css';

/** The warnings that have something to say, in card order. */
export function notesOf(records: readonly CheckResult[]): CheckResult[] {
  return records.filter((r) => r.state === 'warn' && r.detail);
}

export function NotesList() {
  const results = useAppStore((s) => s.results);
  const notes = notesOf(resultsInOrder(results));
  if (notes.length === 0) return null;
  return (
    <ul class="notes rise-in" aria-label="Notes">
      {notes.map((n) => (
        <li key={n.id} class="note">
          <StateGlyph kind="warn" size={15} />
          <span>{n.detail}</span>
        </li>
      ))}
    </ul>
  );
}
