// The vocabulary of the calendar and quiet commands, and the checks their
// answers pass once, in the port, before any page code reads them.

/** A calendar event with a meeting link, as the native core found it. */
export interface Call {
  readonly id: string;
  readonly title: string;
  /** Milliseconds since the epoch. */
  readonly start: number;
  readonly end: number;
  readonly link: string | null;
  /** The id of the calendar it comes from. */
  readonly calendar: string;
}

export interface CalendarInfo {
  readonly id: string;
  readonly name: string;
  readonly origin: 'desktop' | 'subscription';
  readonly enabled: boolean;
  /** Why the calendar could not be read, in the user's words; null when it could. */
  readonly error: string | null;
}

export interface UpcomingCalls {
  readonly calls: readonly Call[];
  readonly calendars: readonly CalendarInfo[];
}

/** What the page tells the native core to watch for. */
export interface CallWatch {
  readonly enabled: boolean;
  readonly leadMinutes: number;
  readonly subscriptions: readonly string[];
  readonly calendarsOff: readonly string[];
}

/** The line each quiet switch shows on this desktop; null: not available here. */
export interface QuietSupport {
  readonly pauseMedia: string;
  readonly focusMode: string | null;
  readonly silenceApps: string | null;
}

type Fields = Record<string, unknown>;

const isRecord = (value: unknown): value is Fields =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isTextOrNull = (value: unknown): value is string | null => value === null || typeof value === 'string';

export function isCall(value: unknown): value is Call {
  if (!isRecord(value)) return false;
  const { id, title, start, end, link, calendar } = value;
  return (
    typeof id === 'string' &&
    typeof title === 'string' &&
    Number.isFinite(start) &&
    Number.isFinite(end) &&
    isTextOrNull(link) &&
    typeof calendar === 'string'
  );
}

function isCalendarInfo(value: unknown): value is CalendarInfo {
  if (!isRecord(value)) return false;
  const { id, name, origin, enabled, error } = value;
  return (
    typeof id === 'string' &&
    typeof name === 'string' &&
    (origin === 'desktop' || origin === 'subscription') &&
    typeof enabled === 'boolean' &&
    isTextOrNull(error)
  );
}

export function isUpcomingCalls(value: unknown): value is UpcomingCalls {
  if (!isRecord(value)) return false;
  const { calls, calendars } = value;
  return (
    Array.isArray(calls) && calls.every(isCall) && Array.isArray(calendars) && calendars.every(isCalendarInfo)
  );
}

export function isQuietSupport(value: unknown): value is QuietSupport {
  if (!isRecord(value)) return false;
  const { pauseMedia, focusMode, silenceApps } = value;
  return typeof pauseMedia === 'string' && isTextOrNull(focusMode) && isTextOrNull(silenceApps);
}

/** A count from an answer `{[key]: n}`; 0 for anything else. */
export function countIn(answer: unknown, key: string): number {
  const count = isRecord(answer) ? answer[key] : undefined;
  return typeof count === 'number' && Number.isInteger(count) && count > 0 ? count : 0;
}
