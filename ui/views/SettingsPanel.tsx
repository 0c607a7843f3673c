import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../bridge/transport';
import type { DeviceEntry, DeviceKind } from '../model/devices';
import type { Theme } from '../model/settings';
import { useAppStore } from '../model/store';
import { DeviceSelect } from './elements/DeviceSelect';
import { ChevronLeftGlyph } from './elements/glyphs';
import { APP_VERSION } from './appVersion';
import { BeforeCallSettings } from './BeforeCallSettings';
import { LineIcon } from './elements/LineIcon';
import { HotkeyRecorder } from './HotkeyRecorder';
import { openPromotion } from './PromoNudge';
import { Switch } from './SettingsPanelSwitch';
import './SettingsPanel.css';

function Section({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section aria-label={title}>
      <h2 class="set-section-title">{title}</h2>
      <div class="set-group">{children}</div>
    </section>
  );
}

const DEVICE_ROWS: readonly { kind: DeviceKind; label: string; list: 'cameras' | 'mics' | 'speakers' }[] = [
  { kind: 'camera', label: 'Camera', list: 'cameras' },
  { kind: 'mic', label: 'Microphone', list: 'mics' },
  { kind: 'speaker', label: 'Speaker', list: 'speakers' },
];

function DeviceRow({
  kind,
  label,
  devices,
}: {
  kind: DeviceKind;
  label: string;
  devices: readonly DeviceEntry[];
}) {
  const chosen = useAppStore((s) => s.settings.defaultDevices[kind]);
  const selectDevice = useAppStore((s) => s.selectDevice);
  return (
    <div class="set-row">
      <span class="set-row-icon">
        <LineIcon name={kind} />
      </span>
      <div class="set-row-text">
        <div class="set-row-label">{label}</div>
      </div>
      <div class="set-row-control">
        {devices.length === 0 ? (
          <span class="set-none">System default</span>
        ) : (
          <DeviceSelect
            devices={devices}
            value={chosen}
            label={label}
            onChange={(id) => selectDevice(kind, id)}
          />
        )}
      </div>
    </div>
  );
}

/**
 * The launch-at-login switch: the stored value first, then whatever the
 * system reports; a change is made in the system first and stored only once
 * it took.
 */
function useLaunchAtLogin(): [boolean, (next: boolean) => void] {
  const stored = useAppStore((s) => s.settings.autostart);
  const patchSettings = useAppStore((s) => s.patchSettings);
  const native = useAppStore((s) => s.native);
  const [on, setOn] = useState(stored === true);

  useEffect(() => {
    native.autostart_enabled().then(setOn, () => undefined);
  }, [native]);

  const change = (next: boolean): void => {
    setOn(next);
    native.set_autostart(next).then(
      () => patchSettings({ autostart: next }),
      (error: unknown) => {
        console.warn('autostart toggle failed', errorText(error));
        native.autostart_enabled().then(setOn, () => setOn(!next));
      },
    );
  };
  return [on, change];
}

const THEMES: readonly { value: Theme; label: string }[] = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

export interface SettingsPanelProps {
  onBack: () => void;
}

export function SettingsPanel({ onBack }: SettingsPanelProps) {
  const lists = {
    cameras: useAppStore((s) => s.cameras),
    mics: useAppStore((s) => s.mics),
    speakers: useAppStore((s) => s.speakers),
  };
  const theme = useAppStore((s) => s.settings.theme);
  const patchSettings = useAppStore((s) => s.patchSettings);
  const native = useAppStore((s) => s.native);
  const [launchAtLogin, setLaunchAtLogin] = useLaunchAtLogin();

  return (
    <div class="set rise-in">
      <header class="set-header">
        <button type="button" class="icon-button" aria-label="Back" title="Back" onClick={onBack}>
          <ChevronLeftGlyph size={17} />
        </button>
        <h1>Settings</h1>
      </header>

      <Section title="Devices">
        {DEVICE_ROWS.map((row) => (
          <DeviceRow key={row.kind} kind={row.kind} label={row.label} devices={lists[row.list]} />
        ))}
      </Section>

      <Section title="General">
        <div class="set-row">
          <div class="set-row-text">
            <div class="set-row-label">Launch at login</div>
            <div class="set-row-desc">Keeps Okaylight one click away in the background.</div>
          </div>
          <div class="set-row-control">
            <Switch checked={launchAtLogin} label="Launch at login" onChange={setLaunchAtLogin} />
          </div>
        </div>
        <HotkeyRecorder />
      </Section>

      <BeforeCallSettings />

      <Section title="Appearance">
        <div class="set-row">
          <div class="set-row-text">
            <div class="set-row-label" id="theme-label">
              Theme
            </div>
          </div>
          <div class="set-row-control">
            <div class="segments" role="group" aria-labelledby="theme-label">
              {THEMES.map((t) => (
                <button
                  key={t.value}
                  type="button"
                  class="segment"
                  aria-pressed={theme === t.value}
                  onClick={() => patchSettings({ theme: t.value })}
                >
                  {t.label}
                </button>
              ))}
            </div>
          </div>
        </div>
      </Section>

      <Section title="In-call controls">
        <div class="set-row">
          <img class="promo-icon" src="/hushpad-icon.png" alt="Hushpad" width={24} height={24} />
          <div class="set-row-text">
            <div class="set-row-label">Hushpad</div>
            <div class="set-row-desc">One-tap mute, camera, and screen-share in any meeting.</div>
          </div>
          <div class="set-row-control">
            <button type="button" class="btn btn-ghost btn-small" onClick={() => openPromotion(native)}>
              Try it
            </button>
          </div>
        </div>
      </Section>

      <footer class="set-about">
        <p>Okaylight v{APP_VERSION}. Fully local: no accounts, no cloud, no telemetry.</p>
        <p>Free, from the team behind Hushpad.</p>
      </footer>
    </div>
  );
}
