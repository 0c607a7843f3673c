#!/bin/sh
# The whole program as a user meets it, on its own virtual desktop with a
# test tray watcher on the session bus and WebKit's mock camera and
# microphone: the first start's onboarding, preflights started from the tray
# menu and from the shortcut as the status item shows them, settings changed
# in the window as they land in the file, a restart that keeps them, and the
# installed copy meeting a corrupt settings file and writing its autostart
# entry.
#
#   sh tests/integration/e2e.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
. "$here/lib/webdriver.sh"
desktop_test e2e "$@"

app_id=app.okaylight.Okaylight
checking='Okaylight: checking…'

# expect_file_form FILE: two-space indent, members sorted at every level,
# one member per line, no line break after the final brace.
expect_file_form() {
  jq -S --indent 2 . "$1" >"$work/canonical.json" 2>/dev/null || fail "not JSON: $(cat "$1")"
  head -c -1 "$work/canonical.json" | cmp -s - "$1" || fail "not in the file form: $(cat "$1")"
}

# expect_settings JQ_TEST: the settings file exists, is in the file form, and
# its record passes the test.
settings_match() { [ -e "$(settings_file)" ] && jq -e ".settings | $1" "$(settings_file)"; }
expect_settings() {
  wait_for 5 settings_match "$1" || fail "settings file does not hold $1: $(cat "$(settings_file)" 2>&1)"
  expect_file_form "$(settings_file)"
}

# preflight_through COMMAND...: COMMAND starts a preflight; the status item
# shows "checking…" with the green image, then the verdict's tooltip with
# its own image. Prints the verdict's tooltip.
preflight_through() {
  "$@"
  wait_for 5 tray_tooltip_is "$checking" || fail "no \"checking…\" after $*: $(tray_tooltip)"
  [ "$(tray_image)" = "$green" ] || fail "the image while checking is not the green one"
  wait_for 40 tray_tooltip_is_not "$checking" || fail "the preflight after $* never settled"
  verdict=$(tray_tooltip)
  image=$(tray_image)
  case "$verdict" in
    "Okaylight: you're ready") [ "$image" = "$green" ] || fail "\"$verdict\" without the green image" ;;
    "Okaylight: ready, with notes" | "Okaylight: one thing to fix")
      [ "$image" != "$green" ] || fail "\"$verdict\" with the green image" ;;
    *) fail "the preflight settled on an unknown tooltip: $verdict" ;;
  esac
  echo "$verdict"
}

ended() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }

# --- The command line -------------------------------------------------------
"$app" --help >"$work/help.txt" || fail "--help ended with $?"
grep -q -- '--version' "$work/help.txt" && grep -q -- '--mock-media' "$work/help.txt" || fail "--help: $(cat "$work/help.txt")"
[ "$("$app" --version)" = "Okaylight $(head -n 1 "$here/../../VERSION")" ] || fail "--version: $("$app" --version)"
status=0
"$app" --no-such-option >/dev/null 2>"$work/bad-option.txt" || status=$?
[ "$status" -eq 2 ] && grep -q 'unknown option: --no-such-option' "$work/bad-option.txt" ||
  fail "an unknown option ended with $status: $(cat "$work/bad-option.txt")"
pass "--help, --version and an unknown option"

tray_watch "$work/watcher.log"

# --- First start: the onboarding, and no file until a change -----------------
export XDG_CONFIG_HOME="$work/first"
wd_start "$app" --mock-media
tray_wait_item 30 || fail "the status item never registered"
tray_tooltip_is 'Okaylight: pre-call readiness' || fail "first tooltip: $(tray_tooltip)"
green=$(tray_image)
wait_for 20 window_visible || fail "the first start did not show the window"
wait_for 10 wd_shows "//h1[normalize-space()='Welcome to Okaylight']" || fail "no onboarding in the window"
sleep 1
[ ! -e "$(settings_file)" ] || fail "the first start wrote $(cat "$(settings_file)")"
pass "the first start shows the onboarding and writes nothing"

wd_click "$(wd_button Allow)"
wait_for 10 wd_shows "//*[normalize-space()='Allowed']" || fail "camera access was not granted"
wd_click "$(wd_button Allow)"
verdict=$(preflight_through wd_click "$(wd_button 'Run my first check')")
expect_settings '.onboarded == true and .theme == "system" and .hotkey == "CmdOrCtrl+Shift+G"'
wait_for 10 wd_shows "//h1[contains(@class, 'pf-status')]" || fail "no preflight view after the onboarding"
pass "the onboarding's first check writes the settings and settles on \"$verdict\""

# --- Preflights from the tray menu and from the shortcut ---------------------
verdict=$(preflight_through tray_choose 'Run Preflight')
window_visible || fail "\"Run Preflight\" did not leave the window shown"
pass "\"Run Preflight\" shows checking, then \"$verdict\""

tray_activate
wait_for 5 window_hidden || fail "a click on the status item did not hide the window"
verdict=$(preflight_through xdotool key ctrl+shift+g)
window_visible || fail "the shortcut did not show the window"
pass "the shortcut shows the window and runs a preflight to \"$verdict\""

# --- A settings change made in the window lands in the file -----------------
tray_choose 'Settings…'
wd_click "$(wd_button Dark)"
expect_settings '.theme == "dark" and .onboarded == true'
pass "the theme chosen in the settings panel is written in the file form"

tray_choose 'Quit Okaylight'
wait_for 10 ended "$app_pid" || fail "\"Quit Okaylight\" did not end the program"
wd_stop
pass "\"Quit Okaylight\" ends the program"

# --- A restart keeps the settings; a second launch shows the running copy ----
cp "$(settings_file)" "$work/before-restart.json"
start_app restart.log --mock-media
tray_wait_item 30 || fail "the restarted program's status item never registered"
sleep 2
window_hidden || fail "an onboarded restart showed the window by itself"
status=0
timeout 30 "$app" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second launch ended with $status"
wait_for 10 window_visible || fail "the second launch did not show the running copy"
shown=$(xdotool search --onlyvisible --name '^Okaylight$' | wc -l)
[ "$shown" -eq 1 ] || fail "$shown windows after the second launch"
tray_choose 'Quit Okaylight'
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "\"Quit Okaylight\" ended with status $status"
cmp -s "$work/before-restart.json" "$(settings_file)" || fail "the restart changed the settings file"
pass "a restart keeps the settings, a second launch shows it, Quit ends with 0"

# --- The installed copy: a corrupt settings file, and its autostart entry ----
DESTDIR="$work/root" cmake --install "$helpers" --prefix /usr >/dev/null
installed="$work/root/usr/bin/okaylight"
export XDG_CONFIG_HOME="$work/installed"
mkdir -p "$XDG_CONFIG_HOME/$app_id"
printf '{"settings": {"onboarded": true, "theme": "dark"' >"$(settings_file)"
cp "$(settings_file)" "$work/corrupt.json"
wd_start "$installed" --mock-media
tray_wait_item 30 || fail "the installed copy's status item never registered"
wait_for 20 window_visible || fail "with a corrupt file the window did not show the onboarding"
wait_for 10 wd_shows "//h1[normalize-space()='Welcome to Okaylight']" || fail "no onboarding with a corrupt file"
sleep 1
cmp -s "$work/corrupt.json" "$(settings_file)" || fail "the corrupt file changed before any change"
pass "a corrupt settings file starts with the defaults and stays until a change"

tray_choose 'Settings…'
wd_click "$(wd_button Light)"
expect_settings '.theme == "light" and .onboarded == false and .autostart == false'
pass "the next change replaces the corrupt file"

wd_click "//button[@role='switch' and @aria-label='Launch at login' and @aria-checked='false']"
entry="$XDG_CONFIG_HOME/autostart/$app_id.desktop"
wait_for 10 test -e "$entry" || fail "\"Launch at login\" wrote no autostart entry"
exec_value=$(sed -n 's/^Exec=//p' "$entry")
command=$(python3 -c 'import shlex, sys; print(" ".join(shlex.split(sys.argv[1])))' "$exec_value")
[ "$command" = "$installed" ] || fail "the autostart entry starts \"$exec_value\", not $installed"
expect_settings '.autostart == true and .theme == "light"'
pass "the installed copy's autostart entry starts the installed binary"
