#!/bin/sh
# The page survives the end of its web process: on a virtual desktop the
# program's WebKitWebProcess is killed, the page comes back by itself and a
# preflight from the tray menu runs to a verdict; killed again at once, the
# reload waits longer each time. A web process that stops answering is ended
# after a while and the page comes back the same way; one that answers again
# in time is kept.
#
#   sh tests/integration/web_process.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
desktop_test webproc "$@"

checking='Okaylight: checking…'

# A short limit for an unresponsive web process; WebKit itself takes 3 s to
# call one unresponsive.
export OKAYLIGHT_UNRESPONSIVE_LIMIT_MS=6000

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

# Ended while a preflight runs: the tray stops saying "checking…" while
# the page is down, and a preflight asked for during the back-off reloads
# the page at once and runs on it.
# Three ends in a row without a verdict between them: the last reload
# waits four seconds.
ends_logged() { [ "$(grep -c "reloading the page in" "$work/app.log")" -ge "$1" ]; }
for end in 4 5 6; do
  page_answers
  ended=$(web_process)
  kill -KILL "$ended"
  wait_for 10 ends_logged "$end" || fail "end $end was not logged"
  [ "$end" -eq 6 ] || wait_for 30 new_web_process "$ended" || fail "no new web process after end $end"
done
wait_for 3 tray_tooltip_is 'Okaylight: pre-call readiness' ||
  fail "while the page was down the tray said \"$(tray_tooltip)\""
timeout 20 "$app" --preflight >"$work/remote.log" 2>&1 || fail "okaylight --preflight ended with $?"
grep -q "reloading the page now" "$work/app.log" ||
  fail "a preflight asked for while the page was down waited for the back-off: $(tail -n 3 "$work/app.log")"
wait_for 30 new_web_process "$ended" || fail "no new web process after the last end"
wait_for 30 tray_tooltip_is "$checking" || fail "the preflight asked for while the page was down did not run"
wait_for 40 settled || fail "the preflight asked for while the page was down never settled: $(tray_tooltip)"
pass "while the page is down the tray is neutral; a preflight asked for then reloads it at once and runs"

# A hung web process is played by stopping it (SIGSTOP). WebKit notices
# only while it waits for an answer, here to a key press in the shown
# window. A stopped process is never left behind, whatever happens.
stopped=""
end_stopped() {
  for _pid in $stopped; do
    case $(ps -o stat= -p "$_pid" 2>/dev/null) in T*) kill -KILL "$_pid" ;; esac
  done
}
trap 'end_stopped; end_test' EXIT
hang() { stopped="$stopped $1" && kill -STOP "$1" && xdotool key --window "$(window_id)" Shift_L; }
logged() { grep -q "$1" "$work/app.log"; }
not_answering="web process is not answering"

# Answering again before the limit: the same web process goes on.
busy=$(web_process)
hang "$busy"
wait_for 30 logged "$not_answering" || fail "WebKit never found the stopped web process unresponsive"
kill -CONT "$busy"
wait_for 30 logged "web process answers again" || fail "the web process answering again was not noticed"
# Past the limit counted from when it stopped answering: nothing ends it.
sleep 7
page_answers
[ "$(web_process)" = "$busy" ] && ! logged "stopped answering" ||
  fail "a web process that answered again in time was ended"
pass "a web process that answers again within the limit is kept"

# Still not answering at the limit: ended, and the page comes back.
hung=$(web_process)
hang "$hung"
wait_for 60 new_web_process "$hung" || fail "no new web process after it stopped answering"
preflight_runs
logged "web process stopped answering for 6000 ms; ending it" ||
  fail "ending the unresponsive web process was not logged"
logged "web process was ended by the program; reloading the page in" ||
  fail "the page was not reloaded after the unresponsive web process was ended"
pass "a web process that stops answering is ended and the page reloads"

tray_choose 'Quit Okaylight'
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "\"Quit Okaylight\" ended with status $status"
pass "the program still quits with 0"
