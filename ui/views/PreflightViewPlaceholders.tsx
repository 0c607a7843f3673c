// PLACEHOLDER — stands in for the five check cards and the permission gate
// until their own modules land; remove once they do.
import type { CheckId } from '../model/checks';
import { useAppStore } from '../model/store';
import { CheckCard } from './elements/CheckCard';

export interface CardSlotProps {
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

function placeholderCard(id: CheckId) {
  return function PlaceholderCard({ index, expanded, onToggle }: CardSlotProps) {
    const r = useAppStore((s) => s.results[id]);
    return (
      <CheckCard
        icon={id}
        title={r.title}
        value={r.detail ?? ''}
        state={r.state}
        index={index}
        canExpand={onToggle !== undefined}
        expanded={expanded ?? false}
        onToggle={onToggle}
      >
        {onToggle ? <div>{r.title}</div> : null}
      </CheckCard>
    );
  };
}

export const CameraCard = placeholderCard('camera');
export const MicCard = placeholderCard('mic');
export const NoiseCard = placeholderCard('noise');
export const SpeakerCard = placeholderCard('speaker');
export const NetworkCard = placeholderCard('network');
export function PermissionGate() {
  return null;
}
