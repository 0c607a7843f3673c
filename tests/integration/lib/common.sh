# The helpers every integration script shares. Sourced by sh, first thing:
#
#   here=$(cd "$(dirname "$0")" && pwd)
#   . "$here/lib/common.sh"
#   desktop_test NAME "$@"
#
# after which the script states only its own steps.

# desktop_test NAME PATH/TO/okaylight: the start every desktop test shares.
# Re-runs the script on a virtual desktop of its own (tools/virtual-session.sh:
# Xvfb, a private session bus, PulseAudio null sinks; the screen size from
# OKAYLIGHT_SCREEN), even when the caller already runs on one. There it sets
# `app` (the program), `helpers` (its build folder, home of the stand-in
# programs) and `work` (a scratch folder okaylight-NAME.*), and at the end
# stops what the test started (WebDriver, `app_pid`, `watcher_pid`, the pids
# in `pids`) and removes `work`.
desktop_test() {
  [ "$#" -eq 2 ] || { echo "usage: $0 path/to/okaylight" >&2; exit 2; }
  app=$(realpath "$2")
  if [ "${OKAYLIGHT_TEST_DESKTOP:-}" != "$0" ]; then
    export OKAYLIGHT_TEST_DESKTOP="$0"
    exec sh "$(dirname "$0")/../../tools/virtual-session.sh" sh "$0" "$app"
  fi
  helpers=$(dirname "$app")
  work=$(mktemp -d "${TMPDIR:-/tmp}/okaylight-$1.XXXXXX")
  # WebKit's storage and caches, and our own state, stay in the test's
  # folder: tests run side by side and never see the machine user's files.
  export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
  app_pid="" watcher_pid="" pids=""
  trap end_test EXIT
}

end_test() {
  if command -v wd_stop >/dev/null 2>&1; then wd_stop; fi
  for _pid in $app_pid $watcher_pid $pids; do kill "$_pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# session_pids PATTERN: the pids of processes matching PATTERN (pgrep -f)
# that run on this test's desktop, not another test's beside it.
session_pids() {
  for _pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$_pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "$_pid"
  done
  return 0
}

# start_app LOG [ARG...]: runs the program with ARGs in the background as
# `app_pid`, its output in $work/LOG.
start_app() {
  _log=$1; shift
  "$app" "$@" >"$work/$_log" 2>&1 &
  app_pid=$!
}
# start_app_on_bus LOG [ARG...]: start_app, then waits until the program
# holds its name on the session bus.
start_app_on_bus() {
  start_app "$@"
  wait_for 30 app_on_bus || fail "the program did not start: $(cat "$work/$1")"
}

# settings_file: the settings file under the current XDG_CONFIG_HOME.
settings_file() { echo "$XDG_CONFIG_HOME/app.okaylight.Okaylight/settings.json"; }

# new_user FOLDER [SETTINGS]: a fresh configuration folder $work/FOLDER as
# XDG_CONFIG_HOME, its settings file holding the page's SETTINGS record
# (default: an onboarded user, so the page leaves the window hidden at start).
new_user() {
  export XDG_CONFIG_HOME="$work/$1"
  mkdir -p "$XDG_CONFIG_HOME/app.okaylight.Okaylight"
  if [ "$#" -ge 2 ]; then _record=$2; else _record='{"onboarded": true}'; fi
  printf '{"settings": %s}' "$_record" >"$(settings_file)"
}

# fail TEXT: reports a failed check, with the program's output, and stops.
fail() {
  echo "FAIL: $*" >&2
  for log in "${work:-/nonexistent}"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log") (last lines)" >&2
    tail -n 15 "$log" >&2
  done
  exit 1
}
pass() { echo "ok - $*"; }

# wait_for SECONDS COMMAND...: retries the command every 50 ms until it
# succeeds; fails (status 1) when the time is up.
wait_for() {
  _deadline=$(( $(now_ms) + $1 * 1000 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$(now_ms)" -lt "$_deadline" ] || return 1
    sleep 0.05
  done
}

# app_on_bus: the program has taken its name on the session bus.
app_on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner app.okaylight.Okaylight | grep -q true
}

# The program's window as the window manager sees it.
window_id() { xdotool search --onlyvisible --name '^Okaylight$' 2>/dev/null | head -n 1; }
window_visible() { xdotool search --onlyvisible --name '^Okaylight$' >/dev/null 2>&1; }
window_hidden() { ! window_visible; }

# now_ms: a monotonic clock in milliseconds.
now_ms() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }

# Media players. WebKitGTK publishes a page's playing media (a <video>, an
# audio context) as an MPRIS player, which desktops list as an untitled
# player; the program keeps its page's off the bus. On a test's own bus any
# MPRIS name is the program's. watch_players logs every one taken from now
# on, players_taken lists those; players_listed lists the ones on the bus now.
watch_players() {
  dbus-monitor --session \
    "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'" \
    >"$work/players.log" 2>&1 &
  pids="$pids $!"
  wait_for 5 test -s "$work/players.log" || fail "dbus-monitor did not start"
}
players_taken() { grep -o 'org\.mpris\.MediaPlayer2\.[^"]*' "$work/players.log" | sort -u; }
players_listed() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames |
    grep -o 'org\.mpris\.MediaPlayer2\.[^"]*' || true
}
