#!/bin/sh
# The remote actions of a real desktop's launcher or custom shortcut:
# `okaylight --settings` with no copy running starts one that opens its
# settings; later `--preflight`, `--show` and `--settings` launches act on
# that running copy over the session bus and end at once. A stand-in tray
# watcher reads the preflight in the item's tooltip; WebDriver reads the page.
#
#   sh tests/integration/remote_actions.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
. "$here/lib/webdriver.sh"
desktop_test remote-test "$@"

new_user config

settings_shown() { wd_shows "//h1[normalize-space()='Settings']"; }
# The window's headings, for a failure report.
headings() { wd_script "done([...document.querySelectorAll('h1')].map((h) => h.textContent).join(' | '))"; }
preflight_shown() { wd_shows "//h1[contains(@class, 'pf-status')]"; }
# remote ACTION: a launch that asks the running copy and must end by itself.
remote() {
  timeout 20 "$app" "--$1" >"$work/remote-$1.log" 2>&1 || fail "okaylight --$1 ended with status $?"
  [ ! -s "$work/remote-$1.log" ] || fail "okaylight --$1 complained: $(cat "$work/remote-$1.log")"
}
# The page's checks run again whenever the window comes back; on a busy
# machine they hold up WebDriver's calls, so the page is read once the tray
# says they are done.
settled() { wait_for 90 tray_tooltip_is_not 'Okaylight: checking…' || fail "the checks never settled"; }
hide_window() {
  tray_activate
  wait_for 5 window_hidden || fail "a click on the item did not hide the window"
}

tray_watch "$work/watcher.log"

# --- No copy runs: --settings starts one, which opens its settings ------
wd_start "$app" --mock-media --settings
tray_wait_item 30 || fail "the item never registered"
wait_for 20 window_visible || fail "okaylight --settings did not show the window"
settled
wait_for 30 settings_shown || fail "okaylight --settings did not open the settings: $(headings)"
pass "--settings with no copy running starts one showing its settings"

# What the launches below ask of the running copy on the bus: their action,
# and no activation besides (it would show the window a second time).
dbus-monitor --session "type='method_call',interface='org.gtk.Actions',member='Activate'" \
  "type='method_call',interface='org.gtk.Application',member='Activate'" >"$work/bus-calls.txt" 2>&1 &
pids="$pids $!"
wait_for 5 test -s "$work/bus-calls.txt" || fail "dbus-monitor did not start"
bus_calls() { grep -c "interface=$1; member=Activate" "$work/bus-calls.txt" || true; }

# --- --preflight on the running copy: the tray tooltip follows ----------
hide_window
remote preflight
wait_for 10 window_visible || fail "--preflight did not show the window"
wait_for 10 tray_tooltip_is 'Okaylight: checking…' || fail "no preflight in the tooltip: $(tray_tooltip)"
settled
wait_for 30 preflight_shown || fail "--preflight did not switch to the preflight view: $(headings)"
pass "--preflight runs a preflight on the running copy (tooltip: $(tray_tooltip))"
[ "$(tray_seen=0; grep -c '^registered ' "$tray_log")" -eq 1 ] || fail "a second status item registered"

# --- --show and --settings on the running copy --------------------------
hide_window
remote show
wait_for 10 window_visible || fail "--show did not show the window"
settled
wait_for 30 preflight_shown || fail "--show changed the view: $(headings)"
pass "--show shows the running copy's window"
# (Opening the settings stops the checks; the tray may keep saying
# "checking…" then, which is the page's business, not this test's.)
remote settings
wait_for 30 settings_shown || fail "--settings on a visible window did not open the settings: $(headings)"
hide_window
remote settings
wait_for 10 window_visible || fail "--settings did not show the hidden window"
wait_for 30 settings_shown || fail "the settings are not shown: $(headings)"
pass "--settings shows the running copy's settings"

[ "$(bus_calls org.gtk.Actions)" -eq 4 ] && [ "$(bus_calls org.gtk.Application)" -eq 0 ] ||
  fail "4 launches sent $(bus_calls org.gtk.Actions) actions and $(bus_calls org.gtk.Application) activations"
pass "each remote launch sends its action and no activation besides"

# --- Only one process ever ran the program ------------------------------
copies=$(session_pids "^$app")
[ "$(echo "$copies" | wc -w)" -eq 1 ] || fail "more than one copy runs: $copies"
pass "remote launches ended and left one copy"
