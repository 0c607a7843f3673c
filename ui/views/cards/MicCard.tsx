import { useEffect, useRef } from 'preact/hooks';
import type { MicCheck } from '../../checks/micController';
import { METER_BARS, METER_MIN_PERCENT, meterHeights } from '../../checks/micLevels';
import { useAppStore } from '../../model/store';
import { useShown } from '../useShown';
import { DeviceCheckCard } from '../elements/DeviceCheckCard';
import { DeviceSelect } from '../elements/DeviceSelect';
import './MicCard.css';

export interface MicCardProps {
  mic: MicCheck;
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

const BAR_KEYS = Array.from({ length: METER_BARS }, (_, k) => k);

export function MicCard({ mic, index, expanded = false, onToggle }: MicCardProps) {
  const record = useAppStore((s) => s.results.mic);
  const micPerm = useAppStore((s) => s.micPerm);
  const mics = useAppStore((s) => s.mics);
  const selected = useAppStore((s) => s.settings.defaultDevices.mic);
  const selectDevice = useAppStore((s) => s.selectDevice);

  const testing = useShown(mic.testing);
  const countdown = useShown(mic.countdown);
  const meter = useRef<HTMLDivElement>(null);
  useEffect(
    () =>
      mic.bindMeter((bins) => {
        const el = meter.current;
        if (!el) return;
        const heights = meterHeights(bins);
        heights.forEach((height, k) => {
          const bar = el.children[k];
          if (bar instanceof HTMLElement) bar.style.height = `${height}%`;
        });
        // Read as the loudest bar: what the eye takes from the meter too.
        const level = String(Math.round(Math.max(METER_MIN_PERCENT, ...heights)));
        el.setAttribute('aria-valuenow', level);
        el.setAttribute('aria-valuetext', `${level}%`);
      }),
    [mic],
  );

  return (
    <DeviceCheckCard
      icon="mic"
      title="Microphone"
      result={record}
      index={index}
      expanded={expanded}
      onToggle={onToggle}
      denied={
        micPerm === 'denied'
          ? { text: 'Turn on mic access so we can test your voice.', pane: 'microphone' }
          : undefined
      }
    >
      {testing && (
        <div
          class="mic-meter"
          ref={meter}
          role="meter"
          aria-label="Microphone level"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={METER_MIN_PERCENT}
          aria-valuetext={`${METER_MIN_PERCENT}%`}
        >
          {BAR_KEYS.map((k) => (
            <span key={k} class="mic-bar" style={{ height: `${METER_MIN_PERCENT}%` }} />
          ))}
        </div>
      )}
      <div class="device-row">
        <DeviceSelect
          label="Microphone"
          devices={mics}
          value={selected}
          onChange={(id) => selectDevice('mic', id)}
        />
        <button
          type="button"
          class="btn btn-accent btn-small mic-test"
          disabled={testing}
          onClick={mic.startTest}
        >
          {testing ? `Listening… ${countdown}s` : 'Say something'}
        </button>
      </div>
    </DeviceCheckCard>
  );
}
