import { useRef, useState } from 'preact/hooks';
import { errorText } from '../../bridge/transport';
import { useAppStore } from '../../model/store';

export interface PrivacySettings {
  /** Asks the native core to open the desktop's settings for the device. */
  open: () => void;
  /** Why the last attempt could not open them, in the native core's words; null otherwise. */
  refusal: string | null;
}

/**
 * The desktop's privacy settings for one device, opened from a button. Where
 * the desktop has no such place the native core says what to do instead; that
 * text is kept until the next attempt, and only the latest attempt's answer counts.
 */
export function usePrivacySettings(pane: 'camera' | 'microphone'): PrivacySettings {
  const native = useAppStore((s) => s.native);
  const [refusal, setRefusal] = useState<string | null>(null);
  const latest = useRef(0);
  const open = () => {
    const attempt = ++latest.current;
    setRefusal(null);
    native.open_privacy_settings(pane).catch((reason: unknown) => {
      if (attempt === latest.current) setRefusal(errorText(reason));
    });
  };
  return { open, refusal };
}
