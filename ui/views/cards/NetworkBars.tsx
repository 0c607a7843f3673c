import type { CheckState } from '../../model/checks';
import './NetworkBars.css';

const BAR_HEIGHTS_PX = [10, 13, 16, 18] as const;

/** How many bars a state lights, from the left. */
export function barLevel(state: CheckState): number {
  switch (state) {
    case 'pass':
      return 4;
    case 'warn':
      return 3;
    case 'fail':
      return 1;
    default:
      return 0;
  }
}

/** Signal-strength bars beside the network card's pill; decoration only. */
export function NetworkBars({ state }: { state: CheckState }) {
  const level = barLevel(state);
  return (
    <span class={state === 'warn' ? 'netbars warn' : 'netbars'} aria-hidden="true">
      {BAR_HEIGHTS_PX.map((height, i) => (
        <span key={height} class={i < level ? 'netbar lit' : 'netbar'} style={{ height: `${height}px` }} />
      ))}
    </span>
  );
}
