#!/bin/sh
# Quieting the desktop before a call, against real components on the test's
# own session bus and sound server, the commands sent as the page sends
# them: a GStreamer player publishing MPRIS paused and played again; other
# applications' streams muted and unmuted (pactl), a stream that starts
# meanwhile too; GNOME's do-not-disturb through GSettings (the keyfile
# backend, which persists between processes) held, ended from the tray's
# "End focus" and by its time, and restored at the next start after a
# SIGKILL, with the muted streams; Xfce's through a running xfconfd; KDE's
# inhibition against the notification service stand-in.
#
#   sh tests/integration/quiet.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/webdriver.sh"
. "$here/lib/tray.sh"
desktop_test quiet "$@"

new_user config
export XDG_STATE_HOME="$work/state" XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile
record="$XDG_STATE_HOME/app.okaylight.Okaylight/desktop-changes.json"

banners() { gsettings get org.gnome.desktop.notifications show-banners; }
banners_are() { [ "$(banners)" = "$1" ]; }
player_status() {
  gdbus call --session --dest "org.mpris.MediaPlayer2.$1" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
    sed -n "s/.*<'\([A-Za-z]*\)'>.*/\1/p"
}
player_is() { [ "$(player_status "$1")" = "$2" ]; }
# stream_muted APP: "yes" or "no" for the playback stream of that application.
stream_muted() {
  pactl list sink-inputs | awk -v app="application.name = \"$1\"" '
    /^Sink Input #/ { mute = "" } /^[ \t]*Mute:/ { mute = $2 } index($0, app) { print mute; exit }'
}
stream_is() { [ "$(stream_muted "$1")" = "$2" ]; }
expect_call() {  # expect_call CMD ARGS ANSWER
  _got=$(wd_call "$1" "$2")
  [ "$_got" = "$3" ] || fail "$1 $2 answered $_got, not $3"
}
focus_ended_seen() { [ "$(wd_script "done(window.__quietEvents.filter((n) => n === 'focus-ended').length)")" = "$1" ]; }
end_focus_hidden() {
  gdbus call --session --dest "$tray_service" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout \
    -- 0 -1 '@as []' | grep -o "{[^}]*'label': <'End focus'>[^}]*}" | grep -q "'visible': <false>"
}
# start_with_driver: a new program under a new driver (the last one ended).
start_with_driver() {
  wd_stop
  wd_start "$app" --mock-media
  wait_for 10 eval '[ "$(wd_script "done(document.readyState)")" = "\"complete\"" ]' || fail "the page did not load"
  wd_script "const hub = window.__okaylight || (window.__okaylight = {emit() {}}); const original = hub.emit; window.__quietEvents = []; hub.emit = (name, payload) => { window.__quietEvents.push(name); return original.call(hub, name, payload); }; done(true);" >/dev/null
}

"$helpers/mpris_player" quiettest >"$work/player.log" 2>&1 &
pids="$!"
wait_for 10 grep -q serving "$work/player.log" || fail "the test player did not start"
wait_for 10 stream_is mpris_player no || fail "the test player plays no stream: $(pactl list sink-inputs)"
tray_watch "$work/watcher.log"
start_with_driver
tray_wait_item 10 || fail "no status item"

# --- What each switch does here.
support=$(wd_call quiet_support '{}' | jq -cS .)
[ "$support" = '{"ok":{"focusMode":"Turns on GNOME'"'"'s Do Not Disturb until the call ends.","pauseMedia":"Pauses music and videos playing in other apps.","silenceApps":"Mutes other apps'"'"' sound while Okaylight listens to your microphone."}}' ] ||
  fail "quiet_support: $support"
pass "each switch says what it does on GNOME with a sound server"

# --- Media: the playing player paused, then played again.
player_is quiettest Playing || fail "the test player does not play: $(player_status quiettest)"
expect_call pause_media '{}' '{"ok":{"paused":1}}'
player_is quiettest Paused || fail "pause_media left the player $(player_status quiettest)"
expect_call resume_media '{}' '{"ok":null}'
player_is quiettest Playing || fail "resume_media left the player $(player_status quiettest)"
pass "a playing MPRIS player is paused and played again"

# --- Other apps: muted, one starting meanwhile too, and unmuted; the page's
# own sound (the speaker check's tone) plays on.
streams() { pactl list sink-inputs | grep -c '^[[:space:]]*Mute:' || true; }
muted_streams() { pactl list sink-inputs | grep -c '^[[:space:]]*Mute: yes' || true; }
wd_script "window.__tone = new AudioContext(); const o = window.__tone.createOscillator(); o.connect(window.__tone.destination); o.start(); done(true);" >/dev/null
wait_for 10 eval '[ "$(streams)" -eq 2 ]' || fail "the page's tone plays no stream: $(pactl list sink-inputs)"
expect_call quiet_other_apps '{}' '{"ok":{"muted":1}}'
stream_is mpris_player yes || fail "the player's stream is not muted"
[ "$(muted_streams)" -eq 1 ] || fail "the page's own tone was muted: $(pactl list sink-inputs)"
grep -q '"app":"mpris_player"' "$record" || fail "the muted stream is not recorded: $(cat "$record" 2>&1)"
pacat --playback --property=application.name=latecomer </dev/zero >/dev/null 2>&1 &
pids="$pids $!"
wait_for 10 stream_is latecomer yes || fail "a stream starting while quiet was not muted: $(stream_muted latecomer)"
expect_call unquiet_other_apps '{}' '{"ok":null}'
stream_is mpris_player no || fail "the player's stream stays muted"
stream_is latecomer no || fail "the later stream stays muted"
[ ! -e "$record" ] || fail "the record outlives the unmuting: $(cat "$record")"
pass "other apps' streams are muted while quiet, later ones too, and unmuted after"

# --- GNOME's do-not-disturb: on while held, off from the tray's "End focus".
banners_are true || fail "show-banners starts as $(banners)"
end_focus_hidden || fail "\"End focus\" shows without a hold"
expect_call hold_notifications '{until: null}' '{"ok":{"held":true}}'
banners_are false || fail "a hold left show-banners $(banners)"
grep -q '"notifications":"gnome"' "$record" || fail "the hold is not recorded: $(cat "$record" 2>&1)"
! end_focus_hidden || fail "\"End focus\" is hidden during a hold"
tray_choose 'End focus'
wait_for 5 banners_are true || fail "\"End focus\" left show-banners $(banners)"
wait_for 5 focus_ended_seen 1 || fail "no focus-ended after \"End focus\""
end_focus_hidden || fail "\"End focus\" stays after the hold"
[ ! -e "$record" ] || fail "the record outlives the hold"
pass "a hold turns GNOME's do-not-disturb on; the tray's \"End focus\" ends it"

expect_call hold_notifications '{until: Date.now() + 1500}' '{"ok":{"held":true}}'
banners_are false || fail "a timed hold left show-banners $(banners)"
wait_for 10 banners_are true || fail "the hold did not end by its time"
wait_for 5 focus_ended_seen 2 || fail "no focus-ended at the end of the time"
pass "a hold ends by itself at its time"

gsettings set org.gnome.desktop.notifications show-banners false
sleep 0.5  # the program's settings see the file change
expect_call hold_notifications '{until: null}' '{"ok":{"held":true}}'
expect_call release_notifications '{}' '{"ok":null}'
sleep 0.5
banners_are false || fail "the user's own do-not-disturb was turned off"
gsettings set org.gnome.desktop.notifications show-banners true
pass "do-not-disturb the user had on stays on after the hold"

# --- A kill during focus mode: the next start restores the user's settings.
expect_call quiet_other_apps '{}' '{"ok":{"muted":2}}'
expect_call hold_notifications '{until: null}' '{"ok":{"held":true}}'
kill -9 "$app_pid"
sleep 0.5
banners_are false || fail "show-banners was $(banners) after the kill"
stream_is mpris_player yes || fail "the player's stream was not muted at the kill"
wd_stop
start_app_on_bus app.log
wait_for 10 banners_are true || fail "the start after a kill left show-banners $(banners)"
wait_for 10 stream_is mpris_player no || fail "the start after a kill left the player's stream muted"
stream_is latecomer no || fail "the start after a kill left the later stream muted"
wait_for 5 eval '[ ! -e "$record" ]' || fail "the record outlives its undoing: $(cat "$record")"
pass "a start after a SIGKILL during focus mode restores do-not-disturb and the streams"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# --- Xfce: xfce4-notifyd's do-not-disturb through xfconfd.
/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd >"$work/xfconfd.log" 2>&1 &
pids="$pids $!"
xfconf_dnd() { xfconf-query -c xfce4-notifyd -p /do-not-disturb 2>/dev/null || echo unset; }
export XDG_CURRENT_DESKTOP=XFCE
start_with_driver
wd_call quiet_support '{}' | jq -e '.ok.focusMode == "Turns on Xfce'"'"'s Do Not Disturb until the call ends."' >/dev/null ||
  fail "quiet_support on Xfce: $(wd_call quiet_support '{}')"
expect_call hold_notifications '{until: null}' '{"ok":{"held":true}}'
[ "$(xfconf_dnd)" = true ] || fail "a hold left Xfce's do-not-disturb $(xfconf_dnd)"
expect_call release_notifications '{}' '{"ok":null}'
[ "$(xfconf_dnd)" = false ] || fail "the release left Xfce's do-not-disturb $(xfconf_dnd)"
wait_for 5 focus_ended_seen 1 || fail "no focus-ended after the release"
pass "on Xfce a hold turns xfce4-notifyd's do-not-disturb on and off"

# --- A quit undoes everything before the program ends.
expect_call quiet_other_apps '{}' '{"ok":{"muted":2}}'
expect_call hold_notifications '{until: null}' '{"ok":{"held":true}}'
kill -TERM "$app_pid"
wait_for 10 eval '! kill -0 "$app_pid"' || fail "SIGTERM did not end the program"
[ "$(xfconf_dnd)" = false ] || fail "the quit left Xfce's do-not-disturb $(xfconf_dnd)"
stream_is mpris_player no || fail "the quit left the player's stream muted"
stream_is latecomer no || fail "the quit left the later stream muted"
[ ! -e "$record" ] || fail "the record outlives a quit: $(cat "$record")"
pass "a quit turns do-not-disturb off and unmutes the streams first"

# --- KDE: the notification service's inhibition, held while we run.
"$helpers/notification_server" >"$work/notifications.log" 2>&1 &
pids="$pids $!"
wait_for 10 grep -q serving "$work/notifications.log" || fail "the notification service did not start"
export XDG_CURRENT_DESKTOP=KDE
start_with_driver
wd_call quiet_support '{}' | jq -e '.ok.focusMode == "Turns on Plasma'"'"'s Do Not Disturb until the call ends."' >/dev/null ||
  fail "quiet_support on KDE: $(wd_call quiet_support '{}')"
expect_call hold_notifications '{until: null}' '{"ok":{"held":true}}'
grep -q '^inhibit app.okaylight.Okaylight -> ' "$work/notifications.log" || fail "no inhibition: $(cat "$work/notifications.log")"
[ ! -e "$record" ] || fail "an inhibition that ends with the process was recorded"
expect_call release_notifications '{}' '{"ok":null}'
cookie=$(sed -n 's/^inhibit .* -> //p' "$work/notifications.log" | tail -n 1)
grep -qx "uninhibit $cookie" "$work/notifications.log" || fail "the inhibition was not released: $(cat "$work/notifications.log")"
pass "on KDE a hold inhibits notifications and the release gives its cookie back"

# --- Through the page: with the three switches on, a preflight pauses the
# playing player, mutes its stream while the checks listen and holds
# notifications; "Resume" in the window plays the player again.
export XDG_CURRENT_DESKTOP=GNOME
new_user page-user '{"onboarded": true, "distractions": {"focusMode": true, "pauseMedia": true, "silenceApps": true}}'
start_with_driver
player_is quiettest Playing || fail "the test player does not play before the preflight: $(player_status quiettest)"
banners_are true || fail "show-banners starts as $(banners)"
timeout 20 "$app" --preflight >"$work/preflight.log" 2>&1 || fail "okaylight --preflight ended with $?"
wait_for 15 player_is quiettest Paused || fail "the preflight did not pause the player: $(player_status quiettest)"
wait_for 15 stream_is mpris_player yes || fail "the player's stream was not muted while the checks listened"
wait_for 10 banners_are false || fail "the preflight did not hold notifications: $(banners)"
wait_for 40 stream_is mpris_player no || fail "the player's stream stayed muted after the checks"
wd_click "$(wd_button Resume)"
wait_for 10 player_is quiettest Playing || fail "\"Resume\" did not play the player again: $(player_status quiettest)"
pass "a preflight with the switches on pauses the player, mutes it while listening, holds notifications; Resume plays it"
