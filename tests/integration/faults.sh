#!/bin/sh
# Faults a user meets, as one table on a virtual desktop: the program
# stopped (SIGTERM) or killed (SIGKILL) at seeded random moments of its
# start, and of a preflight while the settings are being saved; its session
# bus ending; its X server ending; the tray host restarting 20 times in 10 s.
# After every row the settings file parses and keeps every setting, and no
# process the run started is left: none at all after a stop, and after a
# kill WebKit's helpers end by themselves within seconds.
# (A web process ending during a preflight is web_process.sh's.)
#
#   sh tests/integration/faults.sh path/to/okaylight
#
# The moments come from OKAYLIGHT_FAULT_SEED (31 unless set); a failure
# names its row and moment, so the same seed replays it.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
. "$here/lib/webdriver.sh"
desktop_test faults "$@"

seed=${OKAYLIGHT_FAULT_SEED:-31}
# Every setting a user could have changed away from its default.
record='{"onboarded": true, "theme": "dark", "hotkeyEnabled": false, "autoSurface": false,
  "autoSurfaceLeadMinutes": 7, "hushPadNudgeDismissed": true}'
new_user config "$record"

# moments DRAW COUNT LOW HIGH: COUNT moments in milliseconds between LOW
# and HIGH, one at random in each of COUNT equal spans (early, middle,
# late…); the same for the same seed and DRAW, another for another DRAW.
moments() {
  awk -v seed="$seed" -v draw="$1" -v n="$2" -v low="$3" -v high="$4" \
    'BEGIN { srand(seed * 100 + draw); for (i = 0; i < n; i++) printf "%d ", low + (i + rand()) * (high - low) / n }'
}
sleep_ms() { sleep "$(awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }')"; }

# Each start carries its row's mark in its environment, and WebKit's
# helpers inherit it: left_behind lists the marked processes still running.
row=""
mark() { echo "OKAYLIGHT_FAULT_ROW=$row"; }
left_behind() {
  for _pid in $(grep -lsxzF "$(mark)" /proc/[0-9]*/environ | cut -d/ -f3); do
    printf '%s:%s ' "$_pid" "$(cat "/proc/$_pid/comm" 2>/dev/null)"
  done
}
nothing_left() { [ -z "$(left_behind)" ]; }
started_web_process() { pgrep -P "$app_pid" WebKitWebProces >/dev/null; }

# start_marked [NAME=VALUE...]: starts the program marked, with these
# changes to its environment.
start_marked() {
  log=$work/app.log
  env "$(mark)" "$@" "$app" >"$log" 2>&1 &
  app_pid=$!
}

# ended_with STATUS...: the program ends within 15 s with one of these.
# driver_ended: the program WebDriver started (its child, not ours) ends.
ended_with() {
  ( sleep 15 && kill -KILL "$app_pid" ) 2>/dev/null &
  _watchdog=$!
  status=0
  wait "$app_pid" || status=$?
  kill "$_watchdog" 2>/dev/null || true
  app_pid=""
  echo "$row: ended with status $status"
  case " $* " in *" $status "*) ;; *) fail "$row: the program ended with status $status, not $*" ;; esac
}

app_running() { [ -d "/proc/$app_pid" ]; }
driver_ended() {
  wait_for 15 eval '! app_running' || fail "$row: the program did not end"
  app_pid=""
  wd_stop
}

# whole_settings: the settings file parses and holds every setting of the
# record (the page may add its defaults next to them).
whole_settings() {
  jq -e --argjson r "$record" '.settings as $s | all($r | to_entries[]; $s[.key] == .value)' \
    "$(settings_file)" >/dev/null 2>&1 || fail "$row: the settings file lost its record: $(cat "$(settings_file)")"
}

# After a stop nothing may be left at all; after a kill nobody can end
# WebKit's helpers but themselves, once their connection to the program
# closes.
stopped_cleanly() {
  _left=$(left_behind)
  [ -z "$_left" ] || fail "$row: still running when the program had ended: $_left"
  ! grep -q CRITICAL "$log" || fail "$row: the orderly end was not clean: $(grep CRITICAL "$log")"
  whole_settings
}
killed_cleanly() {
  wait_for 5 nothing_left || fail "$row: still running 5 s after the kill: $(left_behind)"
  whole_settings
}

# catches_stops: the program catches SIGTERM (bit 15 of its caught signals).
catches_stops() {
  _caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$app_pid/status" 2>/dev/null)
  [ -n "$_caught" ] && [ $((0x$_caught & 0x4000)) -ne 0 ]
}

# --- Stopped and killed during the start ------------------------------------
# From the first instant to a page that has settled (some 3 s here). A stop
# that comes before the program could catch it at all (while its libraries
# load) ends it by the signal, with nothing started yet; once it catches
# stops, every stop ends through its orderly quit.
for moment in $(moments 1 3 0 3000); do
  row="start, SIGTERM at $moment ms"
  start_marked
  sleep_ms "$moment"
  if catches_stops; then expected=0; else expected="0 143"; fi
  kill -TERM "$app_pid"
  ended_with $expected
  stopped_cleanly
done
for moment in $(moments 2 3 0 3000); do
  row="start, SIGKILL at $moment ms"
  start_marked
  sleep_ms "$moment"
  kill -KILL "$app_pid"
  ended_with 137
  killed_cleanly
done
pass "stopped or killed during the start: the settings whole, nothing left behind"

# --- Stopped and killed during a preflight while settings are saved ---------
# The page saves the whole record back to back, as fast as the program
# answers, while a preflight runs; the program ends somewhere in there.
save_loop="const h = window.webkit.messageHandlers.okaylight; const r = $record; let n = 0;
  const call = (cmd, args) => h.postMessage({cmd, args: {path: 'settings.json', ...args}});
  const save = () => call('store:set', {key: 'settings', value: {...r, saves: n++}}).then(() => call('store:save', {})).then(save);
  call('store:load', {autoSave: true, defaults: null}).then(save); done(true);"
saving() { [ "$(jq '.settings.saves // 0' "$(settings_file)" 2>/dev/null)" -gt 0 ]; }
preflight_row() {
  row="preflight and saves, SIG$1 at $2 ms"
  export OKAYLIGHT_FAULT_ROW="$row"
  wd_start "$app" --mock-media
  log=$work/driver.log
  unset OKAYLIGHT_FAULT_ROW
  [ "$(wd_script "$save_loop")" = true ] || fail "$row: the page did not start saving"
  wait_for 10 saving || fail "$row: no save reached the file"
  timeout 10 "$app" --preflight || fail "$row: okaylight --preflight ended with $?"
  sleep_ms "$2"
  kill "-$1" "$app_pid"
}
for moment in $(moments 3 2 0 4000); do
  preflight_row TERM "$moment"
  driver_ended
  stopped_cleanly
done
for moment in $(moments 4 2 0 4000); do
  preflight_row KILL "$moment"
  driver_ended
  killed_cleanly
done
pass "stopped or killed during a preflight and saves: the settings whole, nothing left behind"

# --- The tray host restarts 20 times in 10 s --------------------------------
# As a panel crashing in a loop: each new host must learn of the item again,
# and the last one shows it once.
row="tray host restarting"
start_marked
tray_watch "$work/watcher.log"
tray_wait_item 30 || fail "$row: the item never registered"
for restart in $(seq 20); do
  kill "$watcher_pid"
  wait "$watcher_pid" 2>/dev/null || true
  "$helpers/sni_watcher" >"$work/watcher.log" 2>&1 &
  watcher_pid=$!
  sleep 0.5
done
tray_seen=0
tray_wait_item 10 || fail "$row: the item is not registered with the last host"
sleep 1
items=$(grep '^registered ' "$work/watcher.log" | sort -u | wc -l)
[ "$items" -eq 1 ] || fail "$row: the last host shows $items items: $(cat "$work/watcher.log")"
[ "$(grep -c '^registered ' "$work/watcher.log")" -eq 1 ] ||
  fail "$row: the item registered more than once with the last host: $(cat "$work/watcher.log")"
tray_tooltip | grep -q '^Okaylight' || fail "$row: the item does not answer: $(tray_tooltip)"
# The saves killed above may have left a temporary file; this start's
# opening of the settings removed it.
leftovers=$(find "$XDG_CONFIG_HOME" -name 'settings.json.*')
[ -z "$leftovers" ] || fail "$row: a killed save's temporary file is still there: $leftovers"
# Ended as when the terminal it was started from closes: a stop like any
# other. (The row keeps its name: its start carries it as the mark.)
kill -HUP "$app_pid"
ended_with 0
stopped_cleanly
pass "after 20 restarts of the tray host in 10 s the last one shows one item that answers; SIGHUP stops"

# server_ends PID SOCKET NAME=VALUE: once the server PID listens at SOCKET,
# starts the program with NAME=VALUE naming it, lets the program come up
# and ends the server under it.
server_ends() {
  pids="$pids $1"
  wait_for 10 test -e "$2" || fail "$row: the server did not start"
  start_marked "$3"
  wait_for 30 started_web_process || fail "$row: the program did not start: $(cat "$work/app.log")"
  sleep 1
  kill "$1"
}

# --- The session bus ends ----------------------------------------------------
# With the user's session: the program ends as for SIGTERM and says why.
row="session bus ending"
dbus-daemon --config-file="$XDG_RUNTIME_DIR/session-bus.conf" --address="unix:path=$work/bus" --nofork \
  >"$work/bus.log" 2>&1 &
server_ends $! "$work/bus" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
ended_with 0
stopped_cleanly
grep -q "the session bus closed" "$work/app.log" || fail "$row: no word on why it ended: $(cat "$work/app.log")"
pass "the session bus ending ends the program cleanly, saying why"

# --- The X server ends -------------------------------------------------------
# The toolkit ends the program at once (status 1); it says which display
# went, and WebKit's helpers follow by themselves.
row="X server ending"
n=150
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
server_ends $! "/tmp/.X11-unix/X$n" DISPLAY=":$n"
ended_with 1
killed_cleanly
grep -q "okaylight: the display :$n closed" "$work/app.log" ||
  fail "$row: no word on why it ended: $(cat "$work/app.log")"
pass "the X server ending ends the program with a clear message and no crash"
