import type { CheckResult } from '../model/checks';
import { resultsInOrder } from '../model/checks';
import { useAppStore } from '../model/store';
import { RecheckGlyph } from './elements/glyphs';
import { LineIcon } from './elements/LineIcon';
import './Completion.css';

/** The first record, in card order, that keeps the verdict from being ready. */
export function firstFailing(records: readonly CheckResult[]): CheckResult | undefined {
  return records.find((r) => r.state === 'fail' || r.state === 'needs-permission');
}

export function FixCard() {
  const results = useAppStore((s) => s.results);
  const recheck = useAppStore((s) => s.recheck);
  const failing = firstFailing(resultsInOrder(results));
  if (!failing) return null;
  const ask = failing.state === 'needs-permission' ? ' needs the green light' : ' needs a look';
  return (
    <section class="fix-card rise-in" aria-live="polite">
      <h2 class="fix-head">
        <span class="fix-icon">
          <LineIcon name={failing.id} size={17} />
        </span>
        {failing.title}
        {ask}
      </h2>
      <p class="fix-detail">{failing.detail}</p>
      <button type="button" class="btn btn-accent btn-small" onClick={() => recheck(failing.id)}>
        <RecheckGlyph size={14} />
        Re-check
      </button>
    </section>
  );
}
