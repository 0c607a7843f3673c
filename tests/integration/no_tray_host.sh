#!/bin/sh
# Desktops that show no status items (GNOME without a tray extension) and
# sessions without a display: the user is told once how to reach the
# window, as a desktop notification where there is a notification service,
# else by the window itself; the item still registers when a tray host
# appears; and a start without a display says why it stops.
#
#   sh tests/integration/no_tray_host.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test no-host "$@"

# Short enough for a test; the program's own default is longer.
export OKAYLIGHT_TRAY_HOST_GRACE_MS=3000
grace_over() { sleep 5; }

notice_remembered() { jq -e '.noTrayHostNoticeSeen == true and .settings.onboarded == true' "$(settings_file)"; }

stop_app() {
  kill -TERM "$app_pid"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "SIGTERM ended the program with $status"
}

# --- No display: Okaylight's own message and the failed-start status ----
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$app" >"$work/no-display.out" 2>"$work/no-display.err" || status=$?
[ "$status" -eq 101 ] || fail "without a display the program ended with $status"
[ "$(wc -l <"$work/no-display.err")" -eq 1 ] && grep -q '^okaylight: cannot open a display' "$work/no-display.err" ||
  fail "without a display it said: $(cat "$work/no-display.err")"
pass "without a display: one line of its own and status 101"

# --- No tray host, no notification service: the window tells it -------
new_user plain
# The status item and the grace period follow app_on_bus within the same start-up step.
start_app_on_bus plain.log
window_hidden || fail "the window showed before the grace period was over"
wait_for 10 window_visible || fail "with no tray host the window never showed"
grep -q 'no tray host' "$work/plain.log" || fail "no notice in the program's output: $(cat "$work/plain.log")"
wait_for 5 notice_remembered || fail "the notice was not remembered: $(cat "$(settings_file)")"
pass "without a tray host or notifications, the window shows once the grace period is over"

# A tray host that appears later still gets the item.
tray_watch "$work/watcher.log"
tray_wait_item 10 || fail "the item did not register with a host that appeared late"
tray_choose 'Show Okaylight'
kill "$watcher_pid"
stop_app
pass "a tray host appearing after the notice gets the item"

# The next start remembers: nothing shows by itself.
start_app_on_bus again.log
grace_over
window_hidden || fail "the notice was repeated by showing the window again"
! grep -q 'no tray host' "$work/again.log" || fail "the notice was repeated: $(cat "$work/again.log")"
stop_app
pass "the notice is not repeated at the next start"

# --- No tray host, a notification service: one notification ----------
new_user notified
"$helpers/notification_server" >"$work/notifications.log" 2>&1 &
server=$!
pids="$pids $server"
wait_for 10 grep -q '^serving' "$work/notifications.log" || fail "the notification service did not start"
start_app_on_bus notified.log
wait_for 10 grep -q '^notify ' "$work/notifications.log" || fail "no notification: $(cat "$work/notified.log")"
notice=$(grep '^notify ' "$work/notifications.log")
echo "$notice"
for text in 'Okaylight is running' 'start it again' 'okaylight --show' 'okaylight --preflight' 'okaylight --settings'; do
  echo "$notice" | grep -qF -- "$text" || fail "the notification does not say \"$text\": $notice"
done
wait_for 5 notice_remembered || fail "the notification was not remembered: $(cat "$(settings_file)")"
grace_over
window_hidden || fail "the window showed although a notification told the user"
[ "$(grep -c '^notify ' "$work/notifications.log")" -eq 1 ] || fail "more than one notification"
stop_app
kill "$server"
pass "without a tray host, one desktop notification says how to reach the window"

# --- A notification service that refuses, or one that never answers:
# the window tells it, and only then is the notice remembered.
refusing_service() {
  NOTIFICATION_SERVER_REFUSE=1 "$helpers/notification_server" >"$work/refusing.log" 2>&1 &
  server=$!
  pids="$pids $server"
  wait_for 10 grep -q '^serving' "$work/refusing.log" || fail "the refusing notification service did not start"
}
# A service the bus would start that never takes its name, as a desktop's
# placeholder does where another desktop runs.
placeholder_service() {
  printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sleep 600\n' \
    >"$OKAYLIGHT_BUS_SERVICE_DIR/org.freedesktop.Notifications.service"
}
for kind in refusing placeholder; do
  new_user "$kind-user"
  "${kind}_service"
  start_app_on_bus "$kind.log"
  wait_for 15 window_visible || fail "with a $kind notification service the window never showed"
  wait_for 5 notice_remembered || fail "the notice was not remembered after the window told it ($kind)"
  stop_app
  pass "a $kind notification service: the window tells the user, and then the notice is remembered"
done
grep -q '^refused Okaylight is running' "$work/refusing.log" || fail "the refusing service was not asked"
kill "$server"
rm -f "$OKAYLIGHT_BUS_SERVICE_DIR/org.freedesktop.Notifications.service"

# --- A tray host from the start: nothing to tell ----------------------
new_user hosted
tray_seen=0
tray_watch "$work/hosted-watcher.log"
start_app_on_bus hosted.log
tray_wait_item 10 || fail "the item did not register"
grace_over
window_hidden || fail "the window showed although a tray host shows the item"
! grep -q 'no tray host' "$work/hosted.log" || fail "a notice although a tray host shows the item"
jq -e 'has("noTrayHostNoticeSeen") | not' "$(settings_file)" >/dev/null || fail "settings changed: $(cat "$(settings_file)")"
stop_app
pass "with a tray host there is no notice"
