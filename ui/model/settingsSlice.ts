// The settings slice: the settings record as loaded and changed, and the
// global shortcut the native core holds. Every change is written to the file.

import { errorText } from '../bridge/transport';
import type { SettingsActions, SettingsState, SliceTools } from './appState';
import { SettingsFile, acceleratorOf, defaultSettings, overlaySettings, type Settings } from './settings';

export function createSettingsSlice({
  set,
  get,
  action,
  native,
}: SliceTools): SettingsState & SettingsActions {
  const settingsFile = new SettingsFile(native);

  return {
    settings: defaultSettings(),
    settingsLoaded: false,
    shortcut: { active: null, refusal: null },

    async init() {
      let loaded: Settings;
      try {
        loaded = await settingsFile.load();
        set({ settings: loaded, settingsLoaded: true });
      } catch (error) {
        console.warn('settings load failed', errorText(error));
        set({ settingsLoaded: true });
        loaded = defaultSettings();
      }
      try {
        await get().registerShortcut(acceleratorOf(loaded));
      } catch (error) {
        console.warn('global shortcut apply failed', errorText(error));
      }
    },

    async registerShortcut(accelerator: string | null) {
      const wanted = accelerator ? accelerator : null;
      try {
        await native.set_global_shortcut(wanted);
      } catch (error) {
        // The native core lets go of the old shortcut before it tries the new one.
        set({ shortcut: { active: null, refusal: errorText(error) } });
        throw errorText(error);
      }
      set({ shortcut: { active: wanted, refusal: null } });
    },

    patchSettings: action((partial: Partial<Settings>) => {
      const next = overlaySettings(get().settings, partial);
      set({ settings: next });
      void settingsFile.persistSettings(next);
    }),
  };
}
