import type { JSX } from 'preact';
import './elements.css';

export type LineIconName = 'camera' | 'mic' | 'noise' | 'speaker' | 'network';

/* Drawn on a 24-unit grid with round-capped strokes in the current text
 * colour, so every icon takes the colour of its surroundings. */
const paths: Record<LineIconName, JSX.Element> = {
  camera: (
    <>
      <path d="M3.5 8.5a2 2 0 0 1 2-2h2.1l1.4-2h6l1.4 2h2.1a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z" />
      <circle cx="12" cy="12.5" r="3.6" />
    </>
  ),
  mic: (
    <>
      <rect x="9" y="3" width="6" height="11" rx="3" />
      <path d="M5.5 11a6.5 6.5 0 0 0 13 0" />
      <path d="M12 17.5V21M8.5 21h7" />
    </>
  ),
  noise: <path d="M4 10v4M8 6.5v11M12 9v6M16 4.5v15M20 8.5v7" />,
  speaker: (
    <>
      <path d="M4 9.5h3.2L12 5.5v13l-4.8-4H4z" />
      <path d="M15.5 9.2a4 4 0 0 1 0 5.6M18.3 6.5a8 8 0 0 1 0 11" />
    </>
  ),
  network: (
    <>
      <path d="M4.5 10.5a10.6 10.6 0 0 1 15 0M7.8 13.8a6 6 0 0 1 8.4 0" />
      <circle cx="12" cy="17.6" r="1.2" fill="currentColor" />
    </>
  ),
};

export interface LineIconProps {
  name: LineIconName;
  size?: number;
}

export function LineIcon({ name, size = 19 }: LineIconProps) {
  return (
    <svg
      class="line-icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      data-icon={name}
    >
      {paths[name]}
    </svg>
  );
}
