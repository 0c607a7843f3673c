#!/bin/sh
# A start with the window hidden, as for every user past the onboarding:
# the page is painted ahead in a window that is never on the screen, its
# checks stay paused all the while (no camera or microphone asked for),
# and the first show brings up the painted page and starts the checks.
# Then a show after a hidden spell longer than WebKit keeps what it
# painted: the window shows the page and the page comes back to life
# (its checks run again) instead of staying a picture of itself.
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
device_requests() { grep -c 'capture was requested' "$work/app.log" || true; }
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

# Hidden past the 10 s after which WebKit lets go of the painted page.
tray_activate
wait_for 10 window_hidden || fail "a click on the status item did not hide the window"
sleep 2
asked_while_hidden=$(device_requests)
sleep 11
[ "$(device_requests)" -eq "$asked_while_hidden" ] || fail "the hidden page asked for the camera or microphone"
"$app" --show
wait_for 10 window_visible || fail "--show did not show the window after a long hidden spell"
wait_for 10 page_painted || fail "a show after a long hidden spell shows no page"
cp "$work/shown.png" "${OKAYLIGHT_SCREENSHOT_LATER:-$work/later-show.png}" 2>/dev/null || true
more_requests() { [ "$(device_requests)" -gt "$asked_while_hidden" ]; }
wait_for 10 more_requests || fail "the page stayed a still picture after a long hidden spell: its checks never ran again"
pass "a show after a long hidden spell brings up the page and its checks run again"
