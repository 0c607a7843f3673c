#!/bin/sh
# The program at rest: with the window hidden past the rest delay (short
# here), the page's web process is let go on purpose, not as a crash (no
# reload, no restarting line) and the tray keeps its verdict. A show paints
# the last frame at once and then the page loaded afresh, which shows the
# same records; a preflight after a rest runs and settles.
#
#   sh tests/integration/page_rest.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test page-rest "$@"

checking='Okaylight: checking…'
neutral='Okaylight: pre-call readiness'
export OKAYLIGHT_PAGE_REST_MS=4000

new_user config

web_process() { pgrep -P "$app_pid" -f WebKitWebProcess | head -n 1; }
has_web_process() { [ -n "$(web_process)" ]; }
no_web_process() { [ -z "$(web_process)" ]; }
settled() { t=$(tray_tooltip) && [ -n "$t" ] && [ "$t" != "$checking" ] && [ "$t" != "$neutral" ]; }
logged_times() { grep -c "$1" "$work/app.log" || true; }
let_go() { [ "$(logged_times 'let go while the window is hidden')" -ge "$1" ]; }
# The window's own area holds the page: its text and cards take many
# colours, where an empty window or an unpainted view takes a few.
page_shown() {
  import -window "$(window_id)" "$work/shot.png" 2>/dev/null &&
    [ "$(identify -format %k "$work/shot.png")" -gt 200 ]
}

tray_watch "$work/watcher.log"
start_app app.log --mock-media
tray_wait_item 30 || fail "the status item never registered"
wait_for 30 has_web_process || fail "no web process under the program"

# One use: a preflight from the menu, to its verdict, then the window hidden.
tray_choose 'Run Preflight'
wait_for 10 window_visible || fail "\"Run Preflight\" did not show the window"
wait_for 40 tray_tooltip_is "$checking" || fail "the preflight never started"
wait_for 40 settled || fail "the preflight never settled: $(tray_tooltip)"
verdict=$(tray_tooltip)
sleep 4  # the celebration, if any, is over: the last frame shows the cards
tray_activate
wait_for 10 window_hidden || fail "a click on the status item did not hide the window"

wait_for 20 no_web_process || fail "the web process still runs after the window was hidden past the rest delay"
let_go 1 || fail "letting the page go was not logged"
[ "$(tray_tooltip)" = "$verdict" ] || fail "at rest the tray says \"$(tray_tooltip)\" instead of \"$verdict\""
sleep 3
no_web_process || fail "the page came back by itself while the window stayed hidden"
pass "hidden past the delay, the page is let go, and the tray keeps \"$verdict\""

# The show: the last frame at once, never an empty window, then the page
# loaded afresh, which takes back the records the page before it kept.
"$app" --show
wait_for 5 window_visible || fail "--show did not show the window"
page_shown || fail "the show after a rest showed no page at once ($(identify -format %k "$work/shot.png" 2>&1) colours)"
cp "$work/shot.png" "${OKAYLIGHT_SCREENSHOT:-$work/instant.png}" 2>/dev/null || true
for _ in 1 2 3 4 5 6; do
  page_shown || fail "the window went blank while the page loaded afresh"
done
wait_for 20 has_web_process || fail "no web process after the show"
wait_for 10 grep -q 'loading the page again' "$work/app.log" || fail "the page was not loaded again on the show"
wait_for 10 grep -q 'takes back what the page before it kept' "$work/app.log" ||
  fail "the page loaded afresh did not ask for what the page before it kept"
sleep 1
page_shown || fail "the page loaded afresh shows nothing"
cp "$work/shot.png" "${OKAYLIGHT_SCREENSHOT_LIVE:-$work/live.png}" 2>/dev/null || true
# Its checks run again, as after any show, and settle.
wait_for 40 settled || fail "the checks of the page loaded afresh never settled: $(tray_tooltip)"
pass "a show paints the last frame, then the page loaded afresh with what the page before it kept"

# A preflight after a second rest runs and settles.
tray_activate
wait_for 10 window_hidden || fail "the window did not hide"
wait_for 20 let_go 2 || fail "the page was not let go a second time"
tray_choose 'Run Preflight'
wait_for 10 window_visible || fail "\"Run Preflight\" did not show the window after a rest"
wait_for 20 tray_tooltip_is "$checking" || fail "the preflight asked for after a rest never started"
wait_for 40 settled || fail "the preflight after a rest never settled: $(tray_tooltip)"
! grep -q "reloading the page in\|web process crashed" "$work/app.log" ||
  fail "letting the page go was taken for a crash: $(grep 'reloading the page in' "$work/app.log" | head -n 1)"
pass "a preflight after a rest runs and settles to \"$(tray_tooltip)\"; no rest counted as a crash"
