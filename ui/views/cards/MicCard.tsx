import { useEffect, useRef, useState } from 'preact/hooks';
import { METER_BARS, METER_MIN_PERCENT, meterHeights } from '../../checks/micLevels';
import { MicTest, micRestartKeys, runMicController } from '../../checks/micController';
import { useAppStore, useAppStoreApi, useController } from '../../model/store';
import { DeviceCheckCard } from '../elements/DeviceCheckCard';
import { DeviceSelect } from '../elements/DeviceSelect';
import './MicCard.css';

export interface MicCardProps {
  index: number;
  expanded?: boolean;
  onToggle?: () => void;
}

const BAR_KEYS = Array.from({ length: METER_BARS }, (_, k) => k);

export function MicCard({ index, expanded = false, onToggle }: MicCardProps) {
  const store = useAppStoreApi();
  const record = useAppStore((s) => s.results.mic);
  const micPerm = useAppStore((s) => s.micPerm);
  const mics = useAppStore((s) => s.mics);
  const selected = useAppStore((s) => s.settings.defaultDevices.mic);
  const selectDevice = useAppStore((s) => s.selectDevice);

  const [testing, setTesting] = useState(false);
  const [countdown, setCountdown] = useState(0);
  const meter = useRef<HTMLDivElement>(null);
  const test = useRef<MicTest>(undefined);
  test.current ??= new MicTest(store, {
    setTesting,
    setCountdown,
    // Every display frame: straight onto the bars, past the store and the card's rendering.
    drawMeter(bins) {
      const bars = meter.current?.children;
      if (!bars) return;
      meterHeights(bins).forEach((height, k) => {
        const bar = bars[k];
        if (bar instanceof HTMLElement) bar.style.height = `${height}%`;
      });
    },
  });

  useController(micRestartKeys, (_mark, s) => {
    if (test.current) runMicController(s, test.current);
  });
  // Leaving the main view or closing the page stops a test without a verdict.
  useEffect(() => () => test.current?.abort(), []);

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
        <div class="mic-meter" ref={meter} aria-hidden="true">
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
          onClick={() => test.current?.start()}
        >
          {testing ? `Listening… ${countdown}s` : 'Say something'}
        </button>
      </div>
    </DeviceCheckCard>
  );
}
