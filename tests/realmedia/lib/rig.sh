# The real-media rig: a private desktop whose sound server is a real one
# (PipeWire with WirePlumber and its PulseAudio service, or plain
# PulseAudio) with virtual devices on it, each one's data received by a
# native consumer before anything is tested against it. A table sources it
# (it brings the integration tests' common.sh and webdriver.sh, and the
# shared rows of rows.sh) and states its rows:
#
#   realmedia_test NAME pipewire|pulseaudio PATH/TO/okaylight
#   rig_camera bright cam              # a camera node "cam" (PipeWire only)
#   rig_mic hum mic                    # a microphone "mic"; the first one is the default
#   rig_record_output tone.raw         # the default output's monitor, until rig_tone
#   rig_remove cam                     # the device goes away
#
# Devices: cameras bright (well lit, with texture), covered (near black,
# flat), dim (dark, with texture), from tests/helpers/virtual_camera;
# microphones speech (espeak-ng), hum (100 Hz at -30 dBFS), noise (white,
# -40 dBFS), silence (exact zeros), and in stereo antiphase (the hum on
# one channel, inverted on the other: their mix is silent) and right (the
# hum on the right channel, the left silent), looped. The output is a null sink
# "rig_speaker", the default one. Measured levels and pictures are printed
# as "# …" lines.
#
# Scenario rows report with `row` and `miss`: a missed expectation is
# printed and counted, the next row still runs; `rig_finish` ends the
# script with the outcome.

# The tables' folder; a script elsewhere that uses the rig (the real-capture
# benchmark) sets it first.
rig_here=${rig_here:-$(cd "$(dirname "$0")" && pwd)}
rig_root=$(cd "$rig_here/../.." && pwd)
. "$rig_root/tests/integration/lib/common.sh"
. "$rig_root/tests/integration/lib/webdriver.sh"
. "$rig_root/tools/sound-server.sh"
rig_measure="python3 $rig_root/tests/realmedia/lib/measure.py"

# The two notes of the speaker check's test tone.
rig_tone_hz="587.33 880"

# realmedia_test NAME STACK APP: desktop_test on a desktop without a sound
# server of its own; the rig starts STACK's and the output.
realmedia_test() {
  rig_stack=$2
  export OKAYLIGHT_SOUND_SERVER=none
  desktop_test "$1" "$3"
  rig_devices="" rig_missed=0 rig_row=""
  trap rig_end EXIT
  # The desktop's permission store (WirePlumber and the camera portal ask
  # it) keeps its tables in this test, and the desktop has already let
  # programs use the camera: the portal asks the user once, in a dialog.
  export XDG_DATA_HOME="$work/data"
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.UpdateActivationEnvironment "{'XDG_DATA_HOME': '$XDG_DATA_HOME'}" >/dev/null
  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission devices true camera '' "['yes']" >/dev/null ||
    fail "the camera permission could not be stored"
  rig_watch_players
  rig_sound_start
}

rig_end() {
  wd_stop
  for _device in $rig_devices; do rig_remove "$_device"; done
  sound_server_stop
  end_test
}

rig_sound_start() {
  sound_server_start "$rig_stack" || fail "the $rig_stack sound server did not start"
  pactl load-module module-null-sink sink_name=rig_speaker sink_properties=device.description=Speaker >/dev/null ||
    fail "no output on $rig_stack"
  # PipeWire's PulseAudio service learns of WirePlumber's defaults a moment
  # after they exist, and refuses ("Not supported") until then.
  wait_for 10 pactl set-default-sink rig_speaker || fail "the output could not be made the default on $rig_stack"
}

# rig_sound_restart: the sound server ends and starts again, as after an
# update or a crash; the microphones come back as they were (their feeds
# ended with the server), the first one the default again.
rig_sound_restart() {
  _mics=""
  for _device in $rig_devices; do [ "$(rig_get kind "$_device")" != mic ] || _mics="$_mics $_device"; done
  sound_server_stop
  for _device in $_mics; do rig_remove "$_device"; done
  rig_sound_start
  for _device in $_mics; do rig_mic "$(rig_get what "$_device")" "$_device"; done
}

# Media players (common.sh): watched from the start; the rows list the bus
# names while the media run.
rig_watch_players() {
  rig_listings=0
  watch_players
}
# rig_no_player_now WHAT: no MPRIS name on the bus now, while WHAT runs.
rig_no_player_now() {
  rig_listings=$((rig_listings + 1))
  _players=$(players_listed)
  [ -z "$_players" ] || miss "a media player on the bus while $1: $_players"
}

# Per-device facts, in variables rig_FACT_NAME.
rig_set() { eval "rig_$1_$2=\$3"; }
rig_get() { eval "printf '%s' \"\${rig_$1_$2:-}\""; }

# rig_camera PICTURE NAME: a camera node showing PICTURE; fails unless a
# native consumer gets frames judged as the camera check should judge them.
rig_camera() {
  [ "$rig_stack" = pipewire ] || fail "cameras need PipeWire"
  rig_add_camera "$1" "$2"
  rig_devices="$rig_devices $2"
}
rig_add_camera() {
  "$helpers/virtual_camera" "$1" "$2" "Camera $2" >"$work/camera-$2.log" 2>&1 &
  rig_set kind "$2" camera
  rig_set what "$2" "$1"
  rig_set pid "$2" $!
  wait_for 5 rig_node_exists "$2" || fail "the camera $2 did not appear: $(cat "$work/camera-$2.log")"
  _frames="$work/camera-$2.rgb"
  # Explicit caps, or WirePlumber refuses the link and the pipeline waits.
  timeout 10 gst-launch-1.0 -q pipewiresrc target-object="$2" num-buffers=5 ! video/x-raw ! videoconvert ! \
    videoscale ! video/x-raw,format=RGB,width=64,height=48 ! filesink location="$_frames" >"$work/gst-$2.log" 2>&1 ||
    fail "the camera $2 delivered no frames to GStreamer: $(cat "$work/gst-$2.log")"
  _seen=$($rig_measure picture "$_frames" 64 48)
  echo "# camera $2 ($1): $_seen"
  case "$1:$_seen" in
    bright:*class=ok | covered:*class=covered | dim:*class=dark) ;;
    *) fail "the camera $2 shows no $1 picture: $_seen" ;;
  esac
}

rig_node_exists() { pw-cli ls Node | grep -q "node.name = \"$1\""; }

# rig_mic SIGNAL NAME: a microphone NAME hearing SIGNAL; the first one made
# is the default. Fails unless a native consumer records the signal.
rig_mic() {
  rig_add_mic "$1" "$2"
  [ -n "$(rig_default_mic)" ] || pactl set-default-source "$2"
  rig_devices="$rig_devices $2"
}
rig_default_mic() {
  for _device in $rig_devices; do
    [ "$(rig_get kind "$_device")" = mic ] && { echo "$_device"; return; }
  done
}
rig_add_mic() {
  _pcm="$work/signal-$1.raw"
  if [ ! -e "$_pcm" ]; then
    if [ "$1" = speech ]; then
      espeak-ng -w "$work/speech.wav" "Testing, one, two, three. Can you hear me now?" &&
        sox "$work/speech.wav" -t raw -e floating-point -b 32 -r 48000 -c 1 "$_pcm" pad 0 0.3 ||
        fail "no speech to play"
    else
      $rig_measure signal "$1" "$_pcm"
    fi
  fi
  rig_set kind "$2" mic
  rig_set what "$2" "$1"
  case $1 in antiphase | right) _channels=2 ;; *) _channels=1 ;; esac
  if [ "$rig_stack" = pipewire ]; then
    # A source node fed raw samples (pw-cat would play a WAV header as sound).
    (while cat "$_pcm"; do :; done) | pw-cat -p --format f32 --rate 48000 --channels $_channels \
      -P "{ media.class = Audio/Source node.name = $2 node.description = \"Microphone $2\" }" - \
      >"$work/mic-$2.log" 2>&1 &
    rig_set pid "$2" $!
    wait_for 5 rig_node_exists "$2" || fail "the microphone $2 did not appear: $(cat "$work/mic-$2.log")"
  else
    # PulseAudio: a null sink carries the sound, its monitor remapped into
    # a source of its own is the microphone.
    _sink=$(pactl load-module module-null-sink sink_name="${2}_feed" channels=$_channels rate=48000 format=float32le \
      sink_properties=device.description="Feed-of-$2") || fail "no sink for the microphone $2"
    _source=$(pactl load-module module-remap-source master="${2}_feed.monitor" source_name="$2" channels=$_channels \
      source_properties=device.description="Microphone-$2") || fail "no microphone $2"
    rig_set modules "$2" "$_source $_sink"
    (while cat "$_pcm"; do :; done) | pacat --latency-msec=20 --raw --format=float32le --rate=48000 --channels=$_channels -d "${2}_feed" \
      >"$work/mic-$2.log" 2>&1 &
    rig_set pid "$2" $!
  fi
  # A new source may take a moment to carry its feed: three tries.
  _heard="$work/mic-$2.raw"
  for _try in 1 2 3; do
    timeout -s INT 2 parecord --latency-msec=20 --raw --format=float32le --rate=48000 --channels=$_channels -d "$2" "$_heard" \
      2>/dev/null || true
    _level=$($rig_measure level "$_heard" $_channels)
    ! rig_level_is "$1" "$_level" || break
  done
  echo "# microphone $2 ($1): $_level"
  rig_level_is "$1" "$_level" || fail "the microphone $2 does not deliver $1: $_level"
}

# rig_level_is SIGNAL LEVEL: a measured level line fits the signal.
rig_level_is() {
  set -- "$1" $2
  _rms=${2#rms=} _peak=${3#peak=} _zeros=${4#zeros=} _seconds=${5#seconds=} _mix=${6:-mix=0} _other=${7:-other=0}
  awk -v s="$1" -v rms="$_rms" -v peak="$_peak" -v zeros="$_zeros" -v seconds="$_seconds" -v mix="${_mix#mix=}" \
    -v other="${_other#other=}" 'BEGIN {
    if (seconds < 1) exit 1
    if (s == "hum") exit !(rms > -31 && rms < -29)
    if (s == "antiphase") exit !(rms > -31 && rms < -29 && mix < -100)
    if (s == "right") exit !(rms > -31 && rms < -29 && other < -100)
    if (s == "noise") exit !(rms > -41 && rms < -39)
    if (s == "speech") exit !(peak > -20)
    if (s == "silence") exit !(zeros == 1)
    exit 1 }'
}

# rig_remove NAME: the device goes away.
rig_remove() {
  _pid=$(rig_get pid "$1")
  [ -z "$_pid" ] || { kill "$_pid" 2>/dev/null || true; wait "$_pid" 2>/dev/null || true; }
  for _module in $(rig_get modules "$1"); do pactl unload-module "$_module" 2>/dev/null || true; done
  rig_set pid "$1" ""
  rig_set modules "$1" ""
  _left=""
  for _device in $rig_devices; do [ "$_device" = "$1" ] || _left="$_left $_device"; done
  rig_devices=$_left
}

# rig_record_output FILE: records the default output's monitor into FILE
# until rig_tone FILE.
rig_record_output() {
  parecord --latency-msec=20 --raw --format=float32le --rate=48000 --channels=1 -d rig_speaker.monitor "$1" 2>/dev/null &
  rig_recorder=$!
  pids="$pids $rig_recorder"
}
# rig_tone FILE: waits up to ten seconds for both notes (a busy machine
# takes seconds to start the page's audio output), stops the recording and
# prints each note's strongest level.
rig_tone() {
  _waited=0
  # shellcheck disable=SC2086
  until rig_tone_heard "$($rig_measure tone "$1" $rig_tone_hz)" || [ $_waited -ge 20 ]; do
    sleep 0.5
    _waited=$((_waited + 1))
  done
  kill -INT "$rig_recorder" 2>/dev/null || true
  wait "$rig_recorder" 2>/dev/null || true
  # shellcheck disable=SC2086
  $rig_measure tone "$1" $rig_tone_hz
}
# rig_tone_heard LINE: both notes stand out of the silence.
rig_tone_heard() {
  for _note in $1; do
    case "$_note" in
      at=* | seconds=*) ;;
      *) awk -v db="${_note#*=}" 'BEGIN { exit !(db > -40) }' || return 1 ;;
    esac
  done
}

# --- The program -------------------------------------------------------------

# rig_start_app: the real program, no mock devices, under WebDriver, for an
# onboarded user (the window stays hidden until a preflight); a running one
# ends first.
rig_start_app() {
  wd_stop
  new_user "user-$rig_stack"
  wd_start "$app"
  wait_for 30 app_on_bus || fail "the program did not start"
  rig_app_ends=$(web_process_ends)
}

# rig_preflight: a preflight on the running program, as the shortcut starts
# it. The cards' texts are blanked first: every record passes "Checking…" on
# its way to a new one, so what a card says afterwards is this preflight's.
rig_preflight() {
  wd_script "for (const value of document.querySelectorAll('.card-value')) if (value.firstChild) value.firstChild.nodeValue = ''; done(true);" >/dev/null
  timeout 20 "$app" --preflight >>"$work/remote.log" 2>&1 || fail "okaylight --preflight ended with $?"
  wait_for 10 window_visible || fail "the preflight did not show the window"
}

# card TEXT_OF CARD: what a card says (camera, mic, noise, speaker, network).
card() {
  wd_script "const card = document.querySelector('.card[data-card=\"$1\"]');
    done(card ? card.querySelector('.card-value').textContent : null);" | jq -r .
}
card_says() { [ "$(card "$1")" = "$2" ]; }
# card_settled CARD: the card has a text, and not one of a check still at work.
card_settled() {
  case "$(card "$1")" in '' | null | 'Checking…' | 'Listening to the room…') return 1 ;; esac
}
# noise_db: the level the noise card shows, without its unit.
noise_db() {
  wd_script "const level = document.querySelector('.card[data-card=\"noise\"] .noise-level');
    done(level ? parseInt(level.textContent, 10) : null);"
}

# open_card CARD: unfolds the card's drawer, if folded.
open_card() {
  wd_script "const row = document.querySelector('.card[data-card=\"$1\"] .card-row[aria-expanded=\"false\"]');
    if (row) row.click(); done(true);" >/dev/null
}

# web_process_ends: how often the program logged its web process ending
# (each end is followed by a reload; a loaded machine also logs a web
# process that was slow to answer and then did, which is no end).
web_process_ends() { grep -c "the page's web process .*; reloading the page" "$work/driver.log" 2>/dev/null || true; }

# --- Rows ---------------------------------------------------------------------

# row TITLE: the next row. A page that stopped answering in the last one is
# reported there, and the program starts afresh for this one.
row() {
  if [ -n "${wd_driver_pid:-}" ] && ! page_answers; then
    miss "the page stopped answering"
    rig_start_app
  fi
  rig_row=$1
  echo "# row: $rig_row"
}
page_answers() {
  jq -n '{script: "arguments[0](true)", args: []}' |
    curl -sf -m 5 -X POST "$wd_url/session/$wd_session/execute/async" -H 'Content-Type: application/json' -d @- |
    jq -e '.value == true' >/dev/null
}
miss() {
  echo "not ok - $rig_row: $*"
  rig_missed=$((rig_missed + 1))
}
# expect_card SECONDS CARD TEXT: the card comes to say TEXT.
expect_card() {
  wait_for "$1" card_says "$2" "$3" && pass "$rig_row: the $2 card says \"$3\"" ||
    miss "the $2 card says \"$(card "$2")\", not \"$3\""
}
rig_finish() {
  [ "$rig_missed" -eq 0 ] || { echo "$rig_missed expectation(s) missed" >&2; exit 1; }
}

. "$rig_here/lib/rows.sh"
