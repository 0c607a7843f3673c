// The readiness model: public API.
//
// checks.ts     CHECK_IDS (canonical order), CHECK_TITLES, CheckId, CheckState,
//               CheckResult, CheckResults, Verdict, TrayState, VerdictPhase,
//               HeadTexts, Settlement; bareResult, resultsInOrder,
//               computeVerdict, trayState, verdictPhase, headTexts, settleVerdict
// devices.ts    DeviceEntry, DeviceKind, PermissionState
// settings.ts   Settings, DefaultDevices, Distractions, Theme, DEFAULT_HOTKEY,
//               defaultSettings, overlaySettings, settingsFromStored,
//               acceleratorOf, SettingsFile (load, persistSettings)
// createAppStore.ts
//               AppState, AppActions, App, AppStore, RunTokens, ShortcutRegistration,
//               initialState,
//               createAppStore(port) (a store over a NativePort; tests pass a
//               fake one), observe (field observer)
// controller.ts RunMark, RestartKeys, ControllerRun, Controller, startController
//               (the controller mechanism without Preact)
// store.ts      appStore (the page's one store), AppStoreContext (tests provide
//               their own store), useAppStoreApi, useAppStore(selector, equals?),
//               shallowEqual, useController(restartKeys, run); re-exports the
//               createAppStore names
//
// Bridge to the native core: ../bridge (NativePort, nativeBridge, appWindow,
// loadStore). The store holds the port it was created with (`native`): checks
// and views reach the native core only through it.
// Unit-test fake of the native core: ../test/fakeNative.ts.

export * from './checks';
export * from './devices';
export * from './settings';
export * from './controller';
export * from './store';
