#!/bin/sh
# A start with the window hidden, as for every user past the onboarding:
# the page is painted ahead in a window that is never on the screen, its
# checks stay paused all the while (no camera or microphone asked for),
# and the first show brings up the painted page and starts the checks.
#
#   sh tests/integration/first_show.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test first-show "$@"

new_user config
tray_watch "$work/watcher.log"
# WebKit's own capture, not its mock devices: it finds no camera or
# microphone on the virtual desktop and says so on its error output at
# every request, which tells when the page asked for them.
asked_for_devices() { grep -q 'capture was requested' "$work/app.log"; }
start_app_on_bus app.log
tray_wait_item 30 || fail "the status item never registered"

# Past the page's load and its paint ahead, which gives the view back to
# the hidden window within 5 s even when the page never says it painted.
sleep 8
window_hidden || fail "the window showed itself at start"
! asked_for_devices || fail "the page asked for the camera or microphone while the window was hidden"
pass "started hidden, the page is painted ahead and opens no device"

# The window's own area holds the page: its text and cards take many
# colours, where an empty window or an unpainted view takes a few.
page_painted() {
  import -window "$(window_id)" "$work/shown.png" 2>/dev/null &&
    [ "$(identify -format %k "$work/shown.png")" -gt 200 ]
}
"$app" --show
wait_for 10 window_visible || fail "--show did not show the window"
wait_for 10 page_painted || fail "the first show shows no page ($(identify -format %k "$work/shown.png" 2>&1) colours)"
cp "$work/shown.png" "${OKAYLIGHT_SCREENSHOT:-$work/first-show.png}" 2>/dev/null || true
wait_for 10 asked_for_devices || fail "the checks did not start on the first show: no device was asked for"
pass "the first show brings up the painted page and starts the checks"
