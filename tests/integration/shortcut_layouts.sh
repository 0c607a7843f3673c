#!/bin/sh
# The shortcut names keys by where they sit on a US keyboard, as the
# settings panel records them. On the virtual display with other layouts
# (German QWERTZ, French AZERTY) the key at that place fires, whatever its
# label, also after the layout changes while the program runs.
#
#   sh tests/integration/shortcut_layouts.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test layout-test "$@"

# The user recorded Ctrl+Shift and the key right of the left Shift key.
new_user config '{"onboarded": true, "hotkey": "CmdOrCtrl+Shift+Z", "hotkeyEnabled": true}'

# press LABEL: presses Ctrl+Shift and the key that types LABEL in the
# current layout.
press() { xdotool key --clearmodifiers "ctrl+shift+$1"; }
# (wait_for does not nest: one deadline for all.)
press_shows() { press "$1"; sleep 0.5; window_visible; }
hide_window() {
  window_visible || return 0
  tray_activate
  wait_for 5 window_hidden || fail "a click on the item did not hide the window"
}
fires() {  # fires LAYOUT LABEL
  hide_window
  wait_for 5 press_shows "$2" || fail "on layout $1 the key labelled $(echo "$2" | tr a-z A-Z) did not fire"
}
stays_quiet() {  # stays_quiet LAYOUT LABEL
  hide_window
  press "$2"
  sleep 1
  window_hidden || fail "on layout $1 the key labelled $(echo "$2" | tr a-z A-Z) fired"
}

setxkbmap de || fail "setxkbmap de failed"
tray_watch "$work/watcher.log"
start_app app.log
tray_wait_item 30 || fail "the item never registered"
# The page registers the stored shortcut once its settings are loaded.
wait_for 30 press_shows y || fail "on layout de the key labelled Y never fired"
pass "German layout: the key labelled Y (US Z) fires"
stays_quiet de z
pass "German layout: the key labelled Z does not"

setxkbmap us
fires us z
stays_quiet us y
pass "switched to the US layout while running: Z fires, Y does not"

setxkbmap fr
fires fr w
stays_quiet fr z
pass "switched to the French layout: the key labelled W (US Z) fires"

# Under XWayland (GTK on X11 in a Wayland session) an X11 grab would fire
# only while one of our own windows has focus: the desktop's portal is asked
# instead, and without one (as here) the key stays the desktop's.
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
export XDG_SESSION_TYPE=wayland
start_app_on_bus xwayland.log
wait_for 30 grep -q "Global shortcuts are unavailable on this desktop" "$work/xwayland.log" ||
  fail "under XWayland the shortcut was not refused for want of a portal: $(cat "$work/xwayland.log")"
stays_quiet "us (XWayland)" z
pass "XWayland: no X11 grab, the shortcut is refused as unavailable"
