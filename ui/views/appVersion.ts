// The program's version, put into the page by the build from the VERSION
// file that the native build reads too: the about line cannot drift from
// what `okaylight --version` says.
declare const __OKAYLIGHT_VERSION__: string;

export const APP_VERSION: string = __OKAYLIGHT_VERSION__;
