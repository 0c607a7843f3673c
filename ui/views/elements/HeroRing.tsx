import type { VerdictPhase } from '../../model/checks';
import './elements.css';

export type RingLook = 'checking' | 'ready' | 'warm';

export function ringLook(phase: VerdictPhase): RingLook {
  if (phase === 'ready' || phase === 'notes') return 'ready';
  if (phase === 'notready') return 'warm';
  return 'checking';
}

export interface RingGeometry {
  /** Stroke width. */
  w: number;
  r: number;
  c: number;
  /** Circumference of the ring. */
  L: number;
  /** Check mark corners: left, bottom, right. */
  check: [number, number][];
  checkLength: number;
}

export function ringGeometry(size: number): RingGeometry {
  const w = 0.052 * size;
  const r = (size - 2 * w) / 2 - 2;
  const c = size / 2;
  const check: [number, number][] = [
    [c - 0.42 * r, c + 0.04 * r],
    [c - 0.08 * r, c + 0.36 * r],
    [c + 0.46 * r, c - 0.3 * r],
  ];
  let checkLength = 0;
  for (let i = 1; i < check.length; i++) {
    const [x0, y0] = check[i - 1]!;
    const [x1, y1] = check[i]!;
    checkLength += Math.hypot(x1 - x0, y1 - y0);
  }
  return { w, r, c, L: 2 * Math.PI * r, check, checkLength };
}

/** The share of the ring the arc covers. */
export function arcFraction(look: RingLook, progress: number): number {
  if (look === 'ready') return 1;
  if (look === 'warm') return 0.82;
  return Math.min(1, Math.max(0, Number.isFinite(progress) ? progress : 0));
}

export interface HeroRingProps {
  phase?: VerdictPhase;
  progress?: number;
  size?: number;
}

export function HeroRing({ phase = 'checking', progress = 0, size = 132 }: HeroRingProps) {
  const look = ringLook(phase);
  const { w, r, c, L, check, checkLength } = ringGeometry(size);
  const covered = arcFraction(look, progress) * L;
  const glowReach = 0.35 * size;

  return (
    <span class="hero-ring" data-look={look} style={{ width: `${size}px`, height: `${size}px` }}>
      <span class="hero-glow" style={{ inset: `${-glowReach}px` }} aria-hidden="true" />
      <svg class="hero-svg" width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <circle class="hero-track" cx={c} cy={c} r={r} fill="none" stroke-width={w} />
        <circle
          class="hero-arc"
          cx={c}
          cy={c}
          r={r}
          fill="none"
          stroke-width={w}
          stroke-linecap="round"
          stroke-dasharray={`${L} ${L}`}
          stroke-dashoffset={L - covered}
          transform={`rotate(-90 ${c} ${c})`}
          // A zero-length arc with round caps would still leave a dot.
          visibility={covered > 0 ? undefined : 'hidden'}
        />
        {look === 'ready' && (
          <>
            <circle class="hero-disc" cx={c} cy={c} r={Math.max(0, r - 1.3 * w)} />
            <polyline
              class="hero-check"
              points={check.map(([x, y]) => `${x},${y}`).join(' ')}
              fill="none"
              stroke-width={1.05 * w}
              stroke-linecap="round"
              stroke-linejoin="round"
              style={{ strokeDasharray: `${checkLength}`, '--check-length': `${checkLength}` }}
            />
          </>
        )}
        {look === 'warm' && (
          <line
            class="hero-bar"
            x1={c - 0.36 * r}
            y1={c}
            x2={c + 0.36 * r}
            y2={c}
            stroke-width={1.05 * w}
            stroke-linecap="round"
          />
        )}
        {look === 'checking' && <circle class="hero-dot" cx={c} cy={c} r={0.16 * r} />}
      </svg>
    </span>
  );
}
