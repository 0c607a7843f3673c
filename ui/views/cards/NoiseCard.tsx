import { useAppStore } from '../../model/store';
import { CheckCard } from '../elements/CheckCard';
import './NoiseCard.css';

export function NoiseCard({ index }: { index: number }) {
  const record = useAppStore((s) => s.results.noise);
  return (
    <CheckCard
      icon="noise"
      title="Background noise"
      value={record.detail ?? 'Checking…'}
      state={record.state}
      index={index}
      right={record.metric !== undefined ? <span class="noise-level">{record.metric} dB</span> : undefined}
    />
  );
}
