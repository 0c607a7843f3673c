import { useAppStore, useAppStoreApi } from '../../model/store';
import { CheckCard } from '../elements/CheckCard';
import { NetworkBars } from './NetworkBars';
import './NetworkCard.css';

export interface NetworkCardProps {
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

export function NetworkCard({ index, expanded = false, onToggle }: NetworkCardProps) {
  const store = useAppStoreApi();
  const result = useAppStore((s) => s.results.network);

  const { state } = result;
  const detail = result.detail ?? 'Checking…';
  // Only a result worth acting on opens: its drawer offers a re-check.
  const troubled = state === 'warn' || state === 'fail';
  const measured = state !== 'checking' && state !== 'idle';

  return (
    <CheckCard
      icon="network"
      title="Network"
      value={detail}
      state={state}
      index={index}
      canExpand={troubled}
      expanded={expanded}
      onToggle={onToggle}
      right={measured ? <NetworkBars state={state} /> : undefined}
    >
      {troubled && (
        <div class="net-drawer">
          <span class="net-detail">{detail}</span>
          <button
            type="button"
            class="btn btn-accent btn-small"
            onClick={() => store.getState().recheck('network')}
          >
            Re-check
          </button>
        </div>
      )}
    </CheckCard>
  );
}
