#!/bin/sh
# Calls in the desktop's calendar service surface the window: the real
# calendar service (its source registry and calendar factory) on the test's
# own bus and folders, a local calendar made from an ICS file, the program
# driven through WebDriver. A call at its start surfaces the window, tells
# the page and notifies; the notification's Join opens the meeting link
# through the desktop's opener (a stand-in); a call moved and one deleted
# while running are followed; "Check now" asks for the whole preflight.
#
#   sh tests/integration/calendar.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/webdriver.sh"
. "$here/lib/tray.sh"
desktop_test calendar-test "$@"

[ -x /usr/libexec/evolution-source-registry ] || { echo "SKIP: no evolution-data-server"; exit 77; }

# Everything the calendar service and the program keep, in the test's folders.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
# The page sends the watch from its settings: calls surface at their start.
new_user config '{"onboarded": true, "autoSurfaceLeadMinutes": 0}'

utc() { date -u -d "@$1" +%Y%m%dT%H%M%SZ; }
# event UID TITLE START-SECONDS LINK: one VEVENT of 30 minutes.
event() {
  printf '\r\nBEGIN:VEVENT\r\nUID:%s\r\nSUMMARY:%s\r\nDTSTAMP:%s\r\nDTSTART:%s\r\nDTEND:%s\r\nLOCATION:%s\r\nEND:VEVENT' \
    "$1" "$2" "$(utc "$3")" "$(utc "$3")" "$(utc $(($3 + 1800)))" "$4"
}
# Each event starts with its line break: $(...) drops the last one.
calendar() { printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Okaylight tests//EN%s\r\nEND:VCALENDAR\r\n' "$1"; }

now=$(date +%s)
# --- A local calendar of the service, made from an ICS file.
mkdir -p "$XDG_CONFIG_HOME/evolution/sources" "$XDG_DATA_HOME/evolution/calendar/okaylight-test"
cat >"$XDG_CONFIG_HOME/evolution/sources/okaylight-test.source" <<'SOURCE'
[Data Source]
DisplayName=Work
Enabled=true
Parent=local-stub

[Calendar]
BackendName=local
Selected=true
SOURCE
calendar "$(event standup 'Standup' $((now + 7200)) 'https://zoom.us/j/111')$(event retro 'Retro' $((now + 10800)) 'https://meet.jit.si/retro')$(event lunch 'Lunch' $((now + 3600)) 'Cafeteria')" \
  >"$XDG_DATA_HOME/evolution/calendar/okaylight-test/calendar.ics"

# The service's parts start each other on demand: those the bus starts get
# the test's folders too.
dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
/usr/libexec/evolution-source-registry >"$work/registry.log" 2>&1 &
pids="$pids $!"
wait_for 30 on_bus org.gnome.evolution.dataserver.Sources5 || fail "the source registry did not start"
/usr/libexec/evolution-calendar-factory >"$work/factory.log" 2>&1 &
pids="$pids $!"
wait_for 30 on_bus org.gnome.evolution.dataserver.Calendar8 || fail "the calendar factory did not start"

# --- Stand-ins: a notification service that chooses "Join", and the
# desktop's opener for https addresses, which notes what it opens.
# notifications ACTION LOG: a notification service that chooses ACTION.
notifications() {
  NOTIFICATION_SERVER_CHOOSE=$1 "$helpers/notification_server" >"$work/$2" 2>&1 &
  notifier=$!
  pids="$pids $notifier"
  wait_for 10 grep -q '^serving' "$work/$2" || fail "the notification service did not start"
}
notifications join notifications.log
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=sh -c 'echo "\$1" >>"$work/opened"' opener %u
MimeType=x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

# --- Before the page asks, nothing is watched.
"$app" --probe >"$work/probe.json" 2>"$work/probe.log" || fail "--probe ended with $?"
jq -e '.calendars.service == true and (.calendars.calendars | map(select(.name == "Work" and .calls == 2)) | length == 1)' \
  "$work/probe.json" >/dev/null || fail "--probe does not report the calendar: $(cat "$work/probe.json")"
pass "--probe reports the desktop's calendar"

tray_watch "$work/watcher.log"
wd_start "$app" --mock-media
tray_wait_item 30 || fail "the status item never registered"
wait_for 10 eval '[ "$(wd_script "done(document.readyState)")" = "\"complete\"" ]' || fail "the page did not load"
wd_record_events

call_ids() { wd_call upcoming_calls '{}' | jq -r '[.ok.calls[] | .title + "@" + (.start / 1000 | floor | tostring)] | join(" ")'; }
expected="Standup@$((now + 7200)) Retro@$((now + 10800))"
wait_for 20 eval '[ "$(call_ids)" = "$expected" ]' || fail "calls listed: $(call_ids), not $expected"
wd_call upcoming_calls '{}' | jq -e '.ok.calendars | map(select(.name == "Work" and .origin == "desktop" and .enabled)) | length == 1' \
  >/dev/null || fail "the calendar is not listed: $(wd_call upcoming_calls '{}')"
pass "the calendar's calls are listed, the lunch without a link is not"

# --- Changes while running: one call moved, one deleted, one added a few
# seconds ahead.
soon=$(( $(date +%s) + 15 ))
for change in "moved retro Retro $((now + 9000)) https://meet.jit.si/retro" "added design 'Design review' $soon https://zoom.us/j/4242"; do
  eval "set -- $change"
  calendar "$(event "$2" "$3" "$4" "$5")" >"$work/$1.ics"
  "$helpers/calendar_editor" okaylight-test put "$work/$1.ics" || fail "the calendar service did not take the $1 event"
done
"$helpers/calendar_editor" okaylight-test remove standup || fail "the calendar service did not delete the event"
expected="Design review@$soon Retro@$((now + 9000))"
wait_for 10 eval '[ "$(call_ids)" = "$expected" ]' || fail "after the changes: $(call_ids), not $expected"
changed=$(wd_script "done(window.__testEvents.filter(([n]) => n === 'calls-changed').pop()[1].calls.map((c) => c.title))")
[ "$changed" = '["Design review","Retro"]' ] || fail "calls-changed told the page $changed"
# tooltip_names TITLE SECONDS: the tooltip ends with the next call.
tooltip_names() { case "$(tray_tooltip)" in *" $1 at $(date -d "@$2" +%H:%M)") ;; *) return 1 ;; esac; }
wait_for 5 tooltip_names 'Design review' "$soon" || fail "the tooltip does not name the next call: $(tray_tooltip)"
pass "a call moved, one deleted and one added while running are followed; the tooltip names the next"

# --- At its start the call surfaces the window, tells the page, notifies.
[ "$(date +%s)" -ge "$soon" ] || window_hidden || fail "the window showed before the call"
wait_for 30 window_visible || fail "the window did not surface for the call"
soon_event() { wd_script "done(window.__testEvents.filter(([n]) => n === 'call-soon').map(([, p]) => p.call.title))"; }
wait_for 5 eval '[ "$(soon_event)" = "[\"Design review\"]" ]' || fail "call-soon reached the page as $(soon_event)"
wait_for 5 tooltip_names Retro $((now + 9000)) || fail "the tooltip still names a call begun: $(tray_tooltip)"
pass "the call surfaces the window and the page hears call-soon; the tooltip names the call after it"
# The window names the call, and no camera or microphone opened by itself.
wait_for 10 wd_shows "//*[starts-with(normalize-space(), 'Design review at ')]" ||
  fail "the window does not name the call"
held_cards() {
  wd_script "done([...document.querySelectorAll('.card[data-card] .card-value')].filter((v) => v.textContent.startsWith('Off until you choose')).map((v) => v.closest('.card').dataset.card).sort().join(' '))"
}
wait_for 10 eval '[ "$(held_cards)" = "\"camera mic noise\"" ]' || fail "held until asked: $(held_cards)"
live=$(wd_script "done(document.querySelectorAll('video.camera-preview, video').length && [...document.querySelectorAll('video')].some((v) => v.srcObject && v.srcObject.active))")
[ "$live" = false ] || [ "$live" = 0 ] || fail "a camera stream runs on a surfaced window: $live"
pass "the surfaced window names the call and holds the camera, the microphone and the noise check"
wait_for 10 grep -q '^notify Design review at ' "$work/notifications.log" ||
  fail "no notification for the call: $(cat "$work/notifications.log")"
wait_for 10 grep -qx 'https://zoom.us/j/4242' "$work/opened" || fail "Join did not open the link: $(cat "$work/opened" 2>/dev/null)"
pass "the notification names the call, and its Join opens the meeting link"

# --- Never twice: the surfaced call is remembered on disk.
[ -s "$XDG_STATE_HOME/app.okaylight.Okaylight/surfaced-calls.json" ] || fail "the surfaced call is not remembered"
sleep 2
[ "$(grep -c '^notify ' "$work/notifications.log")" -eq 1 ] || fail "the call surfaced more than once"
pass "the call surfaces once and is remembered"

# --- "Check now" asks for the whole preflight, as the tray's entry does.
kill "$notifier"
notifications check check-notifications.log
wd_call window:hide '{}' >/dev/null
wait_for 5 window_hidden || fail "the window did not hide"
planning=$(( $(date +%s) + 10 ))
calendar "$(event planning Planning "$planning" https://meet.google.com/abc-defg-hij)" >"$work/planning.ics"
"$helpers/calendar_editor" okaylight-test put "$work/planning.ics" || fail "the calendar service did not take the planning event"
wait_for 30 grep -q '^chose check' "$work/check-notifications.log" ||
  fail "no notification for the second call: $(cat "$work/check-notifications.log")"
window_visible || fail "the window is not shown for the second call"
asked() { wd_script "done(window.__testEvents.map(([n]) => n).slice(-2).join(' '))"; }
wait_for 5 eval '[ "$(asked)" = "\"call-soon run-preflight\"" ]' || fail "Check now: the page heard $(asked)"
pass "the notification's Check now runs the whole preflight"
