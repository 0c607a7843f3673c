import { Fragment } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../bridge/transport';
import { DEFAULT_HOTKEY } from '../model/settings';
import { useAppStore } from '../model/store';
import { acceleratorFromPress, hotkeyChips } from './HotkeyRecorderKeys';
import { Switch } from './SettingsPanelSwitch';

/** What the row says while it records: how to get out of it too. */
export const RECORDING_HINT = 'Press a key combination… Esc cancels, Tab moves on.';

interface HotkeyPatch {
  hotkey?: string;
  hotkeyEnabled: boolean;
}

/**
 * The global shortcut row. It shows what the native core holds, not merely
 * what is stored: a refused shortcut shows as none active, with the native
 * core's own reason. While recording, the current shortcut is let go, so
 * that pressing it is recorded instead of starting a preflight; stopping
 * without a new one gives it back.
 */
export function HotkeyRecorder() {
  const hotkey = useAppStore((s) => (typeof s.settings.hotkey === 'string' ? s.settings.hotkey : ''));
  const wanted = useAppStore((s) => s.settings.hotkeyEnabled === true);
  const registration = useAppStore((s) => s.shortcut);
  const registerShortcut = useAppStore((s) => s.registerShortcut);
  const patchSettings = useAppStore((s) => s.patchSettings);
  const [recording, setRecording] = useState(false);
  /** The shortcut let go for the recording, given back unless a new one replaces it. */
  const held = useRef<string | null>(null);

  const register = async (accelerator: string | null): Promise<boolean> => {
    try {
      await registerShortcut(accelerator === '' ? null : accelerator);
      return true;
    } catch (error) {
      console.warn('global shortcut registration failed', errorText(error));
      return false;
    }
  };

  const apply = async (accelerator: string | null, patch: HotkeyPatch): Promise<boolean> => {
    const ok = await register(accelerator);
    if (ok) patchSettings(patch);
    return ok;
  };

  const startRecording = (): void => {
    setRecording(true);
    held.current = registration.active;
    if (held.current !== null) void register(null);
  };

  /** Ends the recording; `giveBack` registers the shortcut let go for it again. */
  const stopRecording = (giveBack: boolean): void => {
    setRecording(false);
    const previous = held.current;
    held.current = null;
    if (giveBack && previous !== null) void register(previous);
  };

  // The latest handlers for the window-level listeners, installed once per recording.
  const latest = useRef({ apply, stopRecording });
  latest.current = { apply, stopRecording };

  // Installed with the render that says "Press a key combination…", not after
  // the next frame: a key pressed right after the click must be recorded, not
  // slip through to the page or the desktop.
  useLayoutEffect(() => {
    if (!recording) return;
    const onKey = (e: KeyboardEvent): void => {
      // Tab and Shift+Tab (never a shortcut) move on, as everywhere else;
      // the shortcut let go comes back.
      if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) {
        latest.current.stopRecording(true);
        return;
      }
      // Recording owns the keyboard: nothing else in the window sees the press.
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        latest.current.stopRecording(true);
        return;
      }
      if (e.key === 'Backspace' || e.key === 'Delete') {
        latest.current.stopRecording(false);
        void latest.current.apply(DEFAULT_HOTKEY, { hotkey: DEFAULT_HOTKEY, hotkeyEnabled: true });
        return;
      }
      const accelerator = acceleratorFromPress(e);
      if (accelerator === null) return;
      void latest.current.apply(accelerator, { hotkey: accelerator, hotkeyEnabled: true }).then((ok) => {
        if (!ok) return;
        held.current = null;
        setRecording(false);
      });
    };
    // A hidden window cannot record; its shortcut must work again meanwhile.
    const onVisibility = (): void => {
      if (document.hidden) latest.current.stopRecording(true);
    };
    window.addEventListener('keydown', onKey, { capture: true });
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('keydown', onKey, { capture: true });
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [recording]);

  // Leaving the settings while recording gives the shortcut back too.
  useEffect(() => () => latest.current.stopRecording(true), []);

  const onRecorderClick = (): void => {
    if (recording) stopRecording(true);
    else startRecording();
  };

  const onSwitch = (next: boolean): void => {
    // A switched-off recorder cannot be clicked, so it must not keep the keyboard either.
    if (recording) {
      held.current = null;
      setRecording(false);
    }
    void apply(next ? hotkey : null, { hotkeyEnabled: next });
  };

  const active = registration.active;
  const inactive = wanted && active === null && !recording;
  const description = recording
    ? RECORDING_HINT
    : inactive
      ? 'No shortcut is active.'
      : 'Summon the check from anywhere.';
  return (
    <div class="set-row hotkey-row">
      <div class="set-row-text">
        <div class="set-row-label">Global hotkey</div>
        <div class="set-row-desc">{description}</div>
        {registration.refusal !== null && (
          <div class="set-row-error" role="alert">
            {registration.refusal}
          </div>
        )}
      </div>
      <div class="set-row-control">
        <button
          type="button"
          class="hotkey-button"
          aria-pressed={recording}
          data-recording={recording ? '' : undefined}
          disabled={!wanted}
          onClick={onRecorderClick}
        >
          {/* Named by its content, so that the name says the shortcut the caps show. */}
          <span class="sr-only">{recording ? 'Change global hotkey, ' : 'Change global hotkey, now '}</span>
          {recording ? (
            <span class="hotkey-recording">Recording…</span>
          ) : inactive ? (
            <span class="hotkey-none">None</span>
          ) : (
            hotkeyChips(active ?? hotkey).map((cap, i) => (
              <Fragment key={i}>
                {i > 0 && <span class="sr-only"> </span>}
                <kbd class="hotkey-cap">{cap}</kbd>
              </Fragment>
            ))
          )}
        </button>
        <Switch checked={recording ? wanted : active !== null} label="Global hotkey" onChange={onSwitch} />
      </div>
    </div>
  );
}
