#!/bin/sh
# The page survives the end of its web process: on a virtual desktop the
# program's WebKitWebProcess is killed, the page comes back by itself and a
# preflight from the tray menu runs to a verdict; killed again at once, the
# reload waits longer each time.
#
#   sh tests/integration/web_process.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test webproc "$@"

checking='Okaylight: checking…'

# Past the onboarding: the page starts straight into the preflight view.
new_user config

# web_process: the pid of the program's web process, if it runs.
web_process() { pgrep -P "$app_pid" -f WebKitWebProcess | head -n 1; }
has_web_process() { [ -n "$(web_process)" ]; }
new_web_process() { p=$(web_process) && [ -n "$p" ] && [ "$p" != "$1" ]; }

# settled: the tooltip names a verdict, not the running preflight.
settled() { tray_tooltip_is_not "$checking"; }

# page_answers: "Run Preflight" reaches the page, which shows a preflight
# as checking. The page drops the menu's event while it is still starting,
# so the menu is tried again until the page answers. (wait_for keeps one
# deadline, so the retries count their own tries.)
page_answers() {
  tries=0
  until tray_choose 'Run Preflight' && wait_for 3 tray_tooltip_is "$checking"; do
    tries=$((tries + 1))
    [ "$tries" -lt 15 ] || fail "\"Run Preflight\" started no preflight"
  done
}

# preflight_runs: a preflight from the menu reaches a verdict.
preflight_runs() {
  wait_for 40 settled || fail "the page never settled on a verdict: $(tray_tooltip)"
  page_answers
  wait_for 40 settled || fail "the preflight never settled: $(tray_tooltip)"
}

tray_watch "$work/watcher.log"
start_app app.log --mock-media
tray_wait_item 30 || fail "the status item never registered"
wait_for 30 has_web_process || fail "no web process under the program"
preflight_runs
pass "the page runs a preflight before its web process is killed"

first=$(web_process)
kill -KILL "$first"
wait_for 30 new_web_process "$first" || fail "no new web process after the kill"
preflight_runs
kill -0 "$app_pid" || fail "the program ended with its web process"
grep -q "web process crashed; reloading the page in 1000 ms" "$work/app.log" ||
  fail "the end of the web process was not logged"
pass "after the web process was killed the page reloads and a preflight reaches \"$(tray_tooltip)\""

# Ended again as soon as the page is back: the reload waits twice as long,
# and the page still comes back. (A web process killed while it is still
# starting takes WebKit down with it, so each kill waits for the page.)
second=$(web_process)
kill -KILL "$second"
wait_for 30 new_web_process "$second" || fail "no new web process after the second kill"
page_answers
third=$(web_process)
kill -KILL "$third"
wait_for 30 new_web_process "$third" || fail "no new web process after the third kill"
preflight_runs
# The second end may follow a stable minute on a slow machine; the third
# follows its reload within seconds and must wait twice as long.
delays=$(sed -n 's/.*reloading the page in \([0-9]*\) ms.*/\1/p' "$work/app.log" | tr '\n' ' ')
set -- $delays
[ "$#" -eq 3 ] && [ "$3" -eq $(($2 * 2)) ] || fail "the reloads did not back off: $delays"
pass "ends in a row reload after longer waits, and the page works again"

tray_choose 'Quit Okaylight'
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "\"Quit Okaylight\" ended with status $status"
pass "the program still quits with 0"
