#!/bin/sh
# The status item and the global shortcut of the real program, on a virtual
# desktop with its own session bus. A small watcher plays the tray host;
# gdbus reads the item and clicks it, xdotool presses keys.
# Usage: tray.sh PATH/TO/okaylight
set -eu
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ -z "${OKAYLIGHT_TRAY_TEST_SESSION:-}" ]; then
  OKAYLIGHT_TRAY_TEST_SESSION=1 exec sh "$root/tools/virtual-session.sh" sh "$0" "$app"
fi

. "$here/lib/common.sh"

helpers=$(dirname "$app")
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"
# Past the onboarding, so the page leaves the window hidden at start.
mkdir -p "$XDG_CONFIG_HOME/app.okaylight.Okaylight"
printf '{"settings": {"onboarded": true}}' >"$XDG_CONFIG_HOME/app.okaylight.Okaylight/settings.json"
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

item() {  # item METHOD ARGS...: calls the status item
  gdbus call --session --dest "$service" --object-path /StatusNotifierItem \
    --method "org.kde.StatusNotifierItem.$1" "$2" "$3" >/dev/null
}
property() {
  gdbus call --session --dest "$service" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
menu_id() {  # the dbusmenu id of the entry labelled $1
  gdbus call --session --dest "$service" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
    grep -o "([0-9]*, {[^}]*'label': <'$1'>" | sed 's/^(\([0-9]*\),.*/\1/'
}
choose() {
  id=$(menu_id "$1"); [ -n "$id" ] || fail "no menu entry \"$1\""
  gdbus call --session --dest "$service" --object-path /MenuBar \
    --method com.canonical.dbusmenu.Event "$id" clicked '<int32 0>' 0 >/dev/null
}
tooltip_is_not() { ! property ToolTip | grep -qF "$1"; }

# start_app: runs the program in the background, as $app_pid.
start_app() {
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids="$pids $app_pid"
  wait_for 30 app_on_bus || fail "the program did not start; log: $(cat "$work/app.log")"
}

# --- The item registers with a watcher that appears after it -------------
start_app
"$helpers/sni_watcher" >"$work/watcher.log" &
pids="$pids $!"
wait_for 10 grep -q '^registered ' "$work/watcher.log" || fail "the item never registered"
service=$(sed -n 's/^registered \(:[0-9.]*\).*/\1/p' "$work/watcher.log" | head -n 1)
[ -n "$service" ] || fail "registered under an unexpected name: $(cat "$work/watcher.log")"

# --- Properties, as a tray host reads them ------------------------------
property Id | grep -qF "'okaylight-tray'" || fail "Id: $(property Id)"
property Menu | grep -qF "'/MenuBar'" || fail "Menu: $(property Menu)"
property ItemIsMenu | grep -qF 'false' || fail "ItemIsMenu: $(property ItemIsMenu)"
property Status | grep -qF "'Active'" || fail "Status: $(property Status)"
pixmap_sizes=$(property IconPixmap | grep -o '([0-9]*, [0-9]*, \[' | tr -d '([, ' | tr '\n' ' ')
[ "$pixmap_sizes" = "1616 2222 2424 3232 4848 6464 " ] || fail "IconPixmap sizes: $pixmap_sizes"
window_hidden || fail "the window is visible at start"

# --- Left clicks toggle the window under the click point ----------------
item Activate 900 500
wait_for 5 window_visible || fail "Activate did not show the window"
sleep 0.5
import -window root "${OKAYLIGHT_SCREENSHOT:-$work/placement.png}"
geometry=$(xdotool search --onlyvisible --name '^Okaylight$' getwindowgeometry)
echo "after Activate(900, 500): $geometry"
item Activate 900 500
wait_for 5 window_hidden || fail "a second Activate did not hide the window"

# --- A right click opens the host's menu, never the window --------------
item ContextMenu 900 500
sleep 0.5
window_hidden || fail "ContextMenu showed the window"

# --- Menu entries -------------------------------------------------------
for entry in 'Show Okaylight' 'Run Preflight' 'Settings…'; do
  choose "$entry"
  wait_for 5 window_visible || fail "\"$entry\" did not show the window"
  item Activate 900 500
  wait_for 5 window_hidden || fail "Activate did not hide the window after \"$entry\""
done
# The page answers a preflight with set_tray_state: the tooltip follows…
choose 'Run Preflight'
wait_for 5 window_visible || fail "\"Run Preflight\" did not show the window"
wait_for 20 tooltip_is_not 'pre-call readiness' || fail "the tooltip never left its first text: $(property ToolTip)"
echo "tooltip during a preflight: $(property ToolTip)"
# …and a preflight cut short by hiding the window leaves no "checking…" behind.
item Activate 900 500
wait_for 5 window_hidden || fail "Activate did not hide the window during a preflight"
wait_for 10 tooltip_is_not 'checking…' || fail "the tooltip kept saying checking… with nothing checking"
echo "tooltip after an interrupted preflight: $(property ToolTip)"

# --- The default shortcut, once the page has registered it --------------
presses=0
for attempt in 1 2 3; do
  xdotool key ctrl+shift+g
  if wait_for 5 window_visible; then presses=$((presses + 1)); fi
  item Activate 900 500
  wait_for 5 window_hidden || fail "Activate did not hide the window after the shortcut"
done
[ "$presses" -eq 3 ] || fail "the shortcut showed the window $presses times out of 3"

# --- Quit ends the program with status 0 --------------------------------
choose 'Quit Okaylight'
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "Quit Okaylight ended with status $status"

# --- A shortcut another application holds is refused, nothing stays ------
"$helpers/x_key_grabber" ctrl+shift+g >"$work/grabber.log" 2>&1 &
grabber=$!
pids="$pids $grabber"
wait_for 5 grep -q '^grabbed' "$work/grabber.log" || fail "the competing grab failed"
start_app
sleep 5  # the page loads its settings and tries to register the shortcut
xdotool key ctrl+shift+g
wait_for 5 grep -q '^pressed' "$work/grabber.log" || fail "the other application lost its key"
sleep 1
window_hidden || fail "the shortcut held by another application showed our window"
kill "$grabber"
sleep 0.5
xdotool key ctrl+shift+g
sleep 2
window_hidden || fail "a refused shortcut stayed registered"
echo "tray: all checks passed"
