// Which call the window is about: the one it came up for, else the next
// call starting within the lead time. Plain data and pure functions only.

import type { Call, CallWatch } from '../bridge/nativeBridge';
import type { AppState } from './appState';
import type { Settings } from './settings';

const MINUTE_MS = 60_000;

/** The call to name in the window at `now`, if any; it is over once it has ended. */
export function imminentCall(
  state: Pick<AppState, 'surfacedCall' | 'upcoming' | 'settings'>,
  now: number,
): Call | null {
  const { surfacedCall, upcoming, settings } = state;
  if (surfacedCall && surfacedCall.end > now) return surfacedCall;
  const lead = settings.autoSurfaceLeadMinutes * MINUTE_MS;
  const soonest = upcoming.calls
    .filter((call) => call.start > now && call.start - lead <= now)
    .sort((a, b) => a.start - b.start);
  return soonest[0] ?? null;
}

/** "Design review at 10:00", the start in the user's own short time. */
export function callLine(call: Call, locale?: string): string {
  const time = new Intl.DateTimeFormat(locale, { timeStyle: 'short' }).format(call.start);
  const title = call.title.trim();
  return `${title === '' ? 'Your call' : title} at ${time}`;
}

/** What the native core is told to watch for, from the settings. */
export function callWatchOf(settings: Settings): CallWatch {
  return {
    enabled: settings.autoSurface,
    leadMinutes: settings.autoSurfaceLeadMinutes,
    subscriptions: settings.calendarSubscriptions,
    calendarsOff: settings.calendarsOff,
  };
}
