#!/bin/sh
# The status item and the global shortcut of the real program, on a virtual
# desktop with its own session bus. A small watcher plays the tray host;
# gdbus reads the item and clicks it, xdotool presses keys.
# Usage: tray.sh PATH/TO/okaylight
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test tray "$@"

# Past the onboarding, so the page leaves the window hidden at start.
new_user config

item() {  # item METHOD X Y: calls the status item at a click point
  gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
    --method "org.kde.StatusNotifierItem.$1" "$2" "$3" >/dev/null
}
tooltip_is_not() { ! tray_property ToolTip | grep -qF "$1"; }

# --- The item registers with a watcher that appears after it -------------
start_app_on_bus app.log
tray_watch "$work/watcher.log"
tray_wait_item 10 || fail "the item never registered under a bus name: $(cat "$work/watcher.log")"

# --- Properties, as a tray host reads them ------------------------------
tray_property Id | grep -qF "'okaylight-tray'" || fail "Id: $(tray_property Id)"
tray_property Menu | grep -qF "'/MenuBar'" || fail "Menu: $(tray_property Menu)"
tray_property ItemIsMenu | grep -qF 'false' || fail "ItemIsMenu: $(tray_property ItemIsMenu)"
tray_property Status | grep -qF "'Active'" || fail "Status: $(tray_property Status)"
pixmap_sizes=$(tray_property IconPixmap | grep -o '([0-9]*, [0-9]*, \[' | tr -d '([, ' | tr '\n' ' ')
[ "$pixmap_sizes" = "1616 2222 2424 3232 4848 6464 9696 128128 " ] || fail "IconPixmap sizes: $pixmap_sizes"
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
  tray_choose "$entry"
  wait_for 5 window_visible || fail "\"$entry\" did not show the window"
  item Activate 900 500
  wait_for 5 window_hidden || fail "Activate did not hide the window after \"$entry\""
done
# The page answers a preflight with set_tray_state: the tooltip follows…
tray_choose 'Run Preflight'
wait_for 5 window_visible || fail "\"Run Preflight\" did not show the window"
wait_for 20 tooltip_is_not 'pre-call readiness' || fail "the tooltip never left its first text: $(tray_property ToolTip)"
echo "tooltip during a preflight: $(tray_property ToolTip)"
# …and a preflight cut short by hiding the window leaves no "checking…" behind.
item Activate 900 500
wait_for 5 window_hidden || fail "Activate did not hide the window during a preflight"
wait_for 10 tooltip_is_not 'checking…' || fail "the tooltip kept saying checking… with nothing checking"
echo "tooltip after an interrupted preflight: $(tray_property ToolTip)"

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
tray_choose 'Quit Okaylight'
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "Quit Okaylight ended with status $status"

# --- A shortcut another application holds is refused, nothing stays ------
"$helpers/x_key_grabber" ctrl+shift+g >"$work/grabber.log" 2>&1 &
grabber=$!
pids="$pids $grabber"
wait_for 5 grep -q '^grabbed' "$work/grabber.log" || fail "the competing grab failed"
start_app_on_bus app.log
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
