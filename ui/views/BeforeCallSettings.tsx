import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { CalendarInfo, QuietSupport } from '../bridge/nativeBridge';
import { errorText } from '../bridge/transport';
import { LEAD_MINUTES_MAX, LEAD_MINUTES_MIN, type Distractions } from '../model/settings';
import { useAppStore, useAppStoreApi } from '../model/store';
import { refreshUpcoming } from './AppRootBeforeCall';
import { CrossGlyph } from './elements/glyphs';
import { Switch } from './SettingsPanelSwitch';
import './BeforeCallSettings.css';

const ORIGINS: Readonly<Record<CalendarInfo['origin'], string>> = {
  desktop: 'On this computer',
  subscription: 'Subscribed by address',
};

function Row({
  label,
  desc,
  error,
  children,
}: {
  label: string;
  desc?: string | null;
  error?: string | null;
  children?: ComponentChildren;
}) {
  return (
    <div class="set-row">
      <div class="set-row-text">
        <div class="set-row-label">{label}</div>
        {desc && <div class="set-row-desc">{desc}</div>}
        {error && <div class="set-row-error">{error}</div>}
      </div>
      {children && <div class="set-row-control">{children}</div>}
    </div>
  );
}

function LeadMinutes() {
  const stored = useAppStore((s) => s.settings.autoSurfaceLeadMinutes);
  const patchSettings = useAppStore((s) => s.patchSettings);
  const [typed, setTyped] = useState(String(stored));
  useEffect(() => setTyped(String(stored)), [stored]);
  const minutes = Number(typed);
  const valid =
    typed.trim() !== '' &&
    Number.isInteger(minutes) &&
    minutes >= LEAD_MINUTES_MIN &&
    minutes <= LEAD_MINUTES_MAX;
  return (
    <Row
      label="Minutes before"
      error={valid ? null : `Choose ${LEAD_MINUTES_MIN} to ${LEAD_MINUTES_MAX} minutes.`}
    >
      <input
        class="bcs-minutes"
        type="number"
        inputMode="numeric"
        min={LEAD_MINUTES_MIN}
        max={LEAD_MINUTES_MAX}
        step={1}
        value={typed}
        aria-label="Minutes before"
        aria-invalid={!valid}
        onInput={(event) => {
          const text = event.currentTarget.value;
          setTyped(text);
          const next = Number(text);
          if (
            text.trim() !== '' &&
            Number.isInteger(next) &&
            next >= LEAD_MINUTES_MIN &&
            next <= LEAD_MINUTES_MAX
          ) {
            patchSettings({ autoSurfaceLeadMinutes: next });
          }
        }}
      />
    </Row>
  );
}

function Calendars() {
  const calendars = useAppStore((s) => s.upcoming.calendars);
  const off = useAppStore((s) => s.settings.calendarsOff);
  const patchSettings = useAppStore((s) => s.patchSettings);
  if (calendars.length === 0) {
    return (
      <Row
        label="No calendars found"
        desc="Add a calendar’s address below, or set one up in your desktop’s calendar."
      />
    );
  }
  return (
    <>
      {calendars.map((calendar) => {
        const on = !off.includes(calendar.id);
        return (
          <Row key={calendar.id} label={calendar.name} desc={ORIGINS[calendar.origin]} error={calendar.error}>
            <Switch
              checked={on}
              label={calendar.name}
              onChange={(next) =>
                patchSettings({
                  calendarsOff: next ? off.filter((id) => id !== calendar.id) : [...off, calendar.id],
                })
              }
            />
          </Row>
        );
      })}
    </>
  );
}

function Addresses() {
  const addresses = useAppStore((s) => s.settings.calendarSubscriptions);
  const patchSettings = useAppStore((s) => s.patchSettings);
  const native = useAppStore((s) => s.native);
  const store = useAppStoreApi();
  const [typed, setTyped] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);

  const add = async (): Promise<void> => {
    const url = typed.trim();
    if (url === '' || checking) return;
    if (addresses.includes(url)) {
      setError('That address is on the list already.');
      return;
    }
    setChecking(true);
    setError(null);
    try {
      await native.check_calendar_address(url);
      // The list as it is now: another change may have landed while the address was checked.
      patchSettings({ calendarSubscriptions: [...store.getState().settings.calendarSubscriptions, url] });
      setTyped('');
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setChecking(false);
    }
  };

  return (
    <>
      {addresses.map((url) => (
        <div class="set-row" key={url}>
          <div class="set-row-text">
            <div class="bcs-address">{url}</div>
          </div>
          <div class="set-row-control">
            <button
              type="button"
              class="icon-button"
              aria-label={`Remove ${url}`}
              title="Remove"
              onClick={() => patchSettings({ calendarSubscriptions: addresses.filter((a) => a !== url) })}
            >
              <CrossGlyph size={14} />
            </button>
          </div>
        </div>
      ))}
      <form
        class="set-row bcs-add"
        onSubmit={(event) => {
          event.preventDefault();
          void add();
        }}
      >
        <div class="set-row-text">
          <input
            class="bcs-field"
            type="text"
            inputMode="url"
            spellcheck={false}
            placeholder="https://…/calendar.ics"
            aria-label="Calendar address"
            aria-invalid={error !== null}
            aria-describedby={error ? 'bcs-add-error' : undefined}
            value={typed}
            onInput={(event) => {
              setTyped(event.currentTarget.value);
              setError(null);
            }}
          />
          {error && (
            <div class="set-row-error" id="bcs-add-error">
              {error}
            </div>
          )}
        </div>
        <div class="set-row-control">
          <button type="submit" class="btn btn-ghost btn-small" disabled={typed.trim() === '' || checking}>
            {checking ? 'Checking…' : 'Add'}
          </button>
        </div>
      </form>
    </>
  );
}

const QUIET_SWITCHES: readonly { key: keyof Distractions; label: string; fallback: string }[] = [
  {
    key: 'focusMode',
    label: 'Turn on Do Not Disturb',
    fallback: 'Holds notifications back until the call ends.',
  },
  { key: 'pauseMedia', label: 'Pause music and videos', fallback: 'Pauses what plays when a check starts.' },
  {
    key: 'silenceApps',
    label: 'Mute other apps while listening',
    fallback: 'Keeps other apps quiet while the mic listens.',
  },
];

const NOT_HERE = 'Not available on this desktop.';

function QuietSwitches() {
  const distractions = useAppStore((s) => s.settings.distractions);
  const patchSettings = useAppStore((s) => s.patchSettings);
  const native = useAppStore((s) => s.native);
  const [support, setSupport] = useState<QuietSupport | null>(null);
  useEffect(() => {
    native
      .quiet_support()
      .then(setSupport, (error: unknown) => console.warn('quiet support unknown', errorText(error)));
  }, [native]);

  return (
    <>
      {QUIET_SWITCHES.map(({ key, label, fallback }) => {
        const line = support ? support[key] : fallback;
        return (
          <Row key={key} label={label} desc={line ?? NOT_HERE}>
            <Switch
              checked={distractions[key] === true}
              label={label}
              disabled={line === null}
              onChange={(next) => patchSettings({ distractions: { ...distractions, [key]: next } })}
            />
          </Row>
        );
      })}
    </>
  );
}

/** The settings section "Before a call": showing up before calls, the calendars, and what gets quiet. */
export function BeforeCallSettings() {
  const store = useAppStoreApi();
  const autoSurface = useAppStore((s) => s.settings.autoSurface);
  const patchSettings = useAppStore((s) => s.patchSettings);
  // The calendars as they are now: one set up since the last reading shows.
  useEffect(() => refreshUpcoming(store), [store]);

  return (
    <section aria-label="Before a call" class="bcs">
      <h2 class="set-section-title">Before a call</h2>
      <div class="set-group">
        <Row
          label="Show Okaylight before calls"
          desc="Checks your network and sound before a video call in your calendar. Camera and mic wait for you."
        >
          <Switch
            checked={autoSurface}
            label="Show Okaylight before calls"
            onChange={(next) => patchSettings({ autoSurface: next })}
          />
        </Row>
        <LeadMinutes />
      </div>
      <h3 class="bcs-subtitle">Calendars</h3>
      <div class="set-group">
        <Calendars />
      </div>
      <h3 class="bcs-subtitle">Calendar addresses</h3>
      <div class="set-group">
        <Addresses />
      </div>
      <h3 class="bcs-subtitle">While checking</h3>
      <div class="set-group">
        <QuietSwitches />
      </div>
    </section>
  );
}
