// The page's bridge to the native core.
//
// NativePort     the commands and events the page uses, typed and checked:
//                createNativePort(invoke, listen); nativeBridge is the port
//                over the real transport. One async function per command (set_tray_state,
//                set_global_shortcut, camera_in_use, active_network,
//                autostart_enabled, set_autostart, open_privacy_settings,
//                open_external_url) and the event subscriptions
//                onRunPreflight / onOpenSettings, each resolving to an unlisten
// appWindow      show, hide, setFocus, startDragging
// loadStore      opens a key-value store file: get, set, save
// errorText      the text of a rejection reason
// Rejections from the native core arrive as the error's text (a string).

export {
  createNativePort,
  nativeBridge,
  type Invoke,
  type Listen,
  type NativePort,
  type NetInterface,
  type NetKind,
  type Unlisten,
} from './nativeBridge';
export { appWindow, loadStore, type KeyValueStore, type StoreEntry, type StoreOptions } from './shell';
export { errorText, installEventHub } from './transport';
