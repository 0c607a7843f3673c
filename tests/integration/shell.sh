#!/bin/sh
# The real program on its own virtual desktop, driven through its page with
# WebKit's WebDriver: hidden at start, page served from memory, calls from
# the page answered, no media player of ours on the bus, close requests
# hide, a second launch shows the running copy, and a missing session bus
# does not stop it.
#
#   sh tests/integration/shell.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/webdriver.sh"
desktop_test shell-test "$@"

# An onboarded user: the page has no reason to show the window by itself.
new_user config
settings_dir="$XDG_CONFIG_HOME/app.okaylight.Okaylight"

# Every MPRIS name taken on the test's bus, from the start.
watch_players

# The driver starts the program with --automation.
wd_start "$app" --mock-media

call() { wd_call "$@"; }

wait_for 10 eval '[ "$(wd_script "done(location.href + \" \" + document.readyState)")" = "\"okaylight://localhost/ complete\"" ]' ||
  fail "the page did not load from okaylight://localhost/"
pass "the page loads from okaylight://localhost/"

# --- Hidden at start.
sleep 1
window_hidden || fail "the window is visible at start"
pass "the window is hidden at start"

# --- The page's files come from memory with their types; others are 404.
served=$(wd_script "Promise.all(['/', '/index.html', '/no-such-file.js', document.querySelector('script[src]').getAttribute('src')].map((p) => fetch(p).then((r) => r.status + ' ' + (r.headers.get('content-type') || '')))).then(done, (e) => done(String(e)));")
echo "$served" | jq -e '.[0] | startswith("200 text/html")' >/dev/null || fail "/ is not served: $served"
echo "$served" | jq -e '.[1] | startswith("200 text/html")' >/dev/null || fail "/index.html is not served: $served"
echo "$served" | jq -e '.[2] | startswith("404")' >/dev/null || fail "an unknown path is not 404: $served"
echo "$served" | jq -e '.[3] | startswith("200 text/javascript")' >/dev/null || fail "the script is not served: $served"
[ "$(wd_script "done(window.isSecureContext)")" = true ] || fail "the page is not a secure context"
pass "page files are served from memory with their types; unknown paths are 404"

# --- Calls from the page: the store writes its file form; names are exact.
[ "$(call store:load '{path: "shell-test.json", autoSave: false, defaults: null}')" = '{"ok":null}' ] || fail "store:load"
[ "$(call store:set '{path: "shell-test.json", key: "b", value: {z: 1, a: []}}')" = '{"ok":null}' ] || fail "store:set"
got=$(call store:get '{path: "shell-test.json", key: "b"}')
[ "$(echo "$got" | jq -cS .)" = '{"ok":{"exists":true,"value":{"a":[],"z":1}}}' ] || fail "store:get: $got"
[ ! -e "$settings_dir/shell-test.json" ] || fail "written before store:save without autosave"
[ "$(call store:save '{path: "shell-test.json"}')" = '{"ok":null}' ] || fail "store:save"
printf '{\n  "b": {\n    "a": [],\n    "z": 1\n  }\n}' >"$work/expected.json"
cmp -s "$settings_dir/shell-test.json" "$work/expected.json" || fail "store file form: $(cat "$settings_dir/shell-test.json")"
call store:load '{path: "../outside.json"}' | grep -q '"error"' || fail "a store path outside the app folder was accepted"
[ ! -e "$XDG_CONFIG_HOME/outside.json" ] || fail "a file was written outside the app folder"
[ "$(call Set_Tray_State '{state: "ready"}')" = '{"error":"unknown command: Set_Tray_State"}' ] || fail "wrong letter case accepted"
[ "$(call fs:read_file '{path: "/etc/passwd"}')" = '{"error":"unknown command: fs:read_file"}' ] || fail "an ungranted facility accepted"
pass "page calls reach the store and are refused for unknown names"

# --- A frame of another origin inside the page cannot call: it never loads.
wd_script "const f = document.createElement('iframe'); f.src = 'data:text/html,<script>const h = window.webkit && window.webkit.messageHandlers.okaylight; if (h) h.postMessage({cmd: \\'store:load\\', args: {path: \\'from-frame.json\\', autoSave: false}}).then(() => h.postMessage({cmd: \\'store:save\\', args: {path: \\'from-frame.json\\'}}));</script>'; document.body.appendChild(f); setTimeout(() => done(true), 2000);" >/dev/null
[ ! -e "$settings_dir/from-frame.json" ] || fail "a frame of another origin called the native side"
pass "frames of other origins cannot call"

# --- The view never leaves the page: navigations elsewhere and new windows
# are ignored, whatever the address.
windows_before=$(xdotool search --name '.' 2>/dev/null | wc -l)
for target in https://example.org/ file:///etc/passwd 'data:text/html,x' okaylight://other/; do
  _target=$(jq -cn --arg t "$target" '$t')
  wd_script "window.open($_target); location.href = $_target; setTimeout(() => done(true), 500);" >/dev/null
  here_now=$(wd_script "done(location.href)")
  [ "$here_now" = '"okaylight://localhost/"' ] || fail "the view followed a navigation to $target: $here_now"
done
[ "$(xdotool search --name '.' 2>/dev/null | wc -l)" -le "$windows_before" ] || fail "the page opened a window"
pass "navigations away from the page and new windows are ignored"

# --- Events reach the page's hub as JSON: a second launch asks the running
# copy to open the settings.
wd_record_events
"$app" --settings >/dev/null 2>&1 || fail "okaylight --settings ended with $?"
settings_event() { wd_script "done(window.__testEvents.some(([n, p]) => n === 'open-settings' && p === null))" | grep -qx true; }
wait_for 10 settings_event || fail "event round trip: $(wd_script "done(window.__testEvents)")"
pass "events reach the page's hub"

# --- No media player of ours: WebKitGTK would publish the camera preview
# and each audio context as an MPRIS player. The bus names are listed while
# the preflight's camera and microphone run, and while the tone plays.
no_player_while() { _players=$(players_listed); [ -z "$_players" ] || fail "a media player on the bus while $1: $_players"; }
camera_and_mic_run() {
  [ "$(wd_script "done(document.querySelector('.cam-preview')?.hasAttribute('data-live') === true &&
    document.querySelector('.card[data-card=\"noise\"] .card-value')?.textContent === 'Listening to the room…')")" = true ]
}
timeout 20 "$app" --preflight >/dev/null 2>&1 || fail "okaylight --preflight ended with $?"
wait_for 15 camera_and_mic_run || fail "the camera and the microphone never ran together"
no_player_while "the camera and the microphone run"
wd_script "document.querySelector('.card[data-card=\"speaker\"] .card-row[aria-expanded=\"false\"]')?.click(); done(true);" >/dev/null
wd_click "$(wd_button 'Play test tone')"
sleep 0.5
no_player_while "the tone plays"
taken=$(players_taken)
[ -z "$taken" ] || fail "MPRIS names taken on the bus: $taken"
pass "no media player of ours on the bus while the camera, the microphone and the tone run"

# --- Shown by the page, with its window settings.
call window:show '{}' >/dev/null
wait_for 10 window_visible || fail "window:show did not show the window"
window=$(window_id)
state=$(xprop -id "$window" _NET_WM_STATE WM_NORMAL_HINTS)
echo "$state" | grep -q _NET_WM_STATE_ABOVE || fail "not kept above: $state"
echo "$state" | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "not out of the task bar: $state"
echo "$state" | grep -q _NET_WM_STATE_SKIP_PAGER || fail "not out of the pager: $state"
echo "$state" | grep -q "minimum size" || fail "no minimum size: $state"
DISPLAY="$OKAYLIGHT_VIRTUAL_DISPLAY" import -window root "${TMPDIR:-/tmp}/okaylight-shell-test-shown.png" 2>/dev/null || true
pass "window:show shows the window above others, out of the task bar and pager"

# --- A close request hides the window; the program keeps running.
python3 "$here/shell-close-request.py" "$window"
wait_for 10 window_hidden || fail "the close request did not hide the window"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended on a close request"
pass "a close request hides the window"

# --- A second launch hands over to the running copy and ends with 0.
windows_before=$(xdotool search --name '^Okaylight$' | wc -l)
status=0
timeout 30 "$app" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with $status: $(cat "$work/second.log")"
wait_for 10 window_visible || fail "the second launch did not show the running copy's window"
# GTK's own helper windows of the running copy may go meanwhile (seen under
# load); a second copy would only ever add windows.
[ "$(xdotool search --name '^Okaylight$' | wc -l)" -le "$windows_before" ] || fail "a second window appeared"
pass "a second launch shows the running copy's window and ends with 0"

# --- A stop request from the system ends the program normally (status 0).
kill "$app_pid"
wait_for 10 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "the first copy did not stop"
app_pid=""
"$app" >"$work/plain.log" 2>&1 &
plain=$!
sleep 3
kill -0 "$plain" 2>/dev/null || fail "a plain start did not keep running: $(cat "$work/plain.log")"
kill -TERM "$plain"
status=0
wait "$plain" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended it with $status"
pass "SIGTERM ends the program with status 0"

# --- Without a session bus there is no single-instance guard, and that
# alone does not stop the start: the program runs, or stops only because a
# part that needs the bus (the status item) cannot be made.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$app" >"$work/no-bus.log" 2>&1 &
lone=$!
sleep 3
if kill -0 "$lone" 2>/dev/null; then
  kill -TERM "$lone"
  wait "$lone" || true
  pass "without a session bus the program runs on its own"
else
  status=0
  wait "$lone" || status=$?
  grep -q "status item" "$work/no-bus.log" && [ "$status" -eq 101 ] ||
    fail "without a session bus the start failed ($status): $(cat "$work/no-bus.log")"
  pass "without a session bus the start gets past the guard (and stops at the status item)"
fi
