import { useEffect, useRef, useState } from 'preact/hooks';
import { DEFAULT_HOTKEY } from '../model/settings';
import { acceleratorFromPress, hotkeyChips } from './HotkeyRecorderKeys';
import { Switch } from './SettingsPanelSwitch';

export const SHORTCUT_UNAVAILABLE = 'That shortcut is unavailable — it may be taken by another app.';

export interface HotkeyPatch {
  hotkey?: string;
  hotkeyEnabled: boolean;
}

export interface HotkeyRecorderProps {
  hotkey: string;
  enabled: boolean;
  isMac: boolean;
  /** Registers the accelerator (null: none) with the system; rejects when refused. */
  register: (accelerator: string | null) => Promise<unknown>;
  /** Stores what the system accepted. */
  save: (patch: HotkeyPatch) => void;
}

export function HotkeyRecorder({ hotkey, enabled, isMac, register, save }: HotkeyRecorderProps) {
  const [recording, setRecording] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // The latest props for the window-level key handler, which is installed once per recording.
  const latest = useRef({ register, save });
  latest.current = { register, save };

  const apply = async (accelerator: string | null, patch: HotkeyPatch): Promise<boolean> => {
    try {
      await latest.current.register(accelerator === '' ? null : accelerator);
    } catch (err) {
      console.warn('global shortcut registration failed', err);
      setError(SHORTCUT_UNAVAILABLE);
      return false;
    }
    setError(null);
    latest.current.save(patch);
    return true;
  };
  const applyRef = useRef(apply);
  applyRef.current = apply;

  useEffect(() => {
    if (!recording) return;
    const onKey = (e: KeyboardEvent): void => {
      // Recording owns the keyboard: nothing else in the window sees the press.
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        setRecording(false);
        return;
      }
      if (e.key === 'Backspace' || e.key === 'Delete') {
        setRecording(false);
        void applyRef.current(DEFAULT_HOTKEY, { hotkey: DEFAULT_HOTKEY, hotkeyEnabled: true });
        return;
      }
      const accelerator = acceleratorFromPress(e);
      if (accelerator === null) return;
      void applyRef.current(accelerator, { hotkey: accelerator, hotkeyEnabled: true }).then((ok) => {
        if (ok) setRecording(false);
      });
    };
    window.addEventListener('keydown', onKey, { capture: true });
    return () => window.removeEventListener('keydown', onKey, { capture: true });
  }, [recording]);

  const onRecorderClick = (): void => {
    setError(null);
    setRecording((r) => !r);
  };

  const onSwitch = (next: boolean): void => {
    setError(null);
    // A switched-off recorder cannot be clicked, so it must not keep the keyboard either.
    if (!next) setRecording(false);
    void apply(next ? hotkey : null, { hotkeyEnabled: next });
  };

  const chips = hotkeyChips(hotkey, isMac);
  return (
    <div class="set-row hotkey-row">
      <div class="set-row-text">
        <div class="set-row-label">Global hotkey</div>
        <div class="set-row-desc">{recording ? 'Press a key combination…' : 'Summon the check from anywhere.'}</div>
        {error !== null && (
          <div class="set-row-error" role="alert">
            {error}
          </div>
        )}
      </div>
      <div class="set-row-control">
        <button
          type="button"
          class="hotkey-button"
          aria-label="Change global hotkey"
          aria-pressed={recording}
          data-recording={recording ? '' : undefined}
          disabled={!enabled}
          onClick={onRecorderClick}
        >
          {recording ? (
            <span class="hotkey-recording">Recording…</span>
          ) : (
            chips.map((cap, i) => (
              <kbd key={i} class="hotkey-cap">
                {cap}
              </kbd>
            ))
          )}
        </button>
        <Switch checked={enabled} label="Global hotkey" onChange={onSwitch} />
      </div>
    </div>
  );
}
