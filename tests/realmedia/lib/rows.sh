# The scenario rows both stacks share, each a few steps on the running
# program against the rig's devices (rig.sh). rig.sh sources it at its end.

# --- Steps ---------------------------------------------------------------------

# settings_with KIND: the settings shown, with their selector for KIND
# (Camera, Microphone). On PipeWire WebKit's web process can crash as the
# devices change or are listed (the device provider's heap fault,
# docs/architecture.md), and WebDriver loses the page with it (its scripts
# still run, on a page that is not ours): the program then starts afresh,
# runs a preflight (the devices have names only once access is granted)
# and the settings open there, once.
settings_with() {
  settings_shown "$1" && return 0
  [ "$(web_process_ends)" -gt "$rig_app_ends" ] || fail "$_settings_fault"
  echo "# $rig_row: WebKit's web process ended since the program started; WebDriver lost the page, the program starts again"
  rig_start_app
  rig_preflight
  wait_for 15 card_settled noise || true
  settings_shown "$1" || fail "$_settings_fault"
}
settings_shown() {
  timeout 20 "$app" --settings >>"$work/remote.log" 2>&1 || { _settings_fault="okaylight --settings ended with $?"; return 1; }
  wait_for 10 wd_shows "//select[@aria-label='$1']" || { _settings_fault="no $1 selector in the settings"; return 1; }
}

# choose KIND NAME: picks the rig's device NAME in the settings' selector for
# KIND, as the user would; back on the checks after.
choose() {
  settings_with "$1"
  [ "$(wd_script "const select = document.querySelector('select[aria-label=\"$1\"]');
    const option = [...select.options].find((o) => o.textContent.endsWith('$2'));
    if (option) { select.value = option.value; select.dispatchEvent(new Event('change', {bubbles: true})); }
    done(Boolean(option));")" = true ] || fail "the $1 selector has no $2: $(options "$1")"
}

# options KIND: the settings selector's entries as "label|id" lines.
options() {
  wd_script "const select = document.querySelector('select[aria-label=\"$1\"]');
    done(select ? [...select.options].map((o) => o.textContent + '|' + o.value) : []);" | jq -r '.[]'
}


# say_something: starts the microphone test as the user does. A verdict that
# settles just then opens a card of its own choosing and folds the
# microphone's under the click; the user presses again, and so does this.
say_something() {
  for _try in 1 2 3; do
    wait_for 10 page_settled || true
    open_card mic
    wd_click "$(wd_button 'Say something')"
    wait_for 2 mic_test_began && return 0
  done
  miss "the microphone test never began: $(card mic)"
}
page_settled() { [ "$(wd_script "done(document.querySelector('.pf-status')?.textContent ?? '')")" != '"Checking the room…"' ]; }
mic_test_began() { ! card_says mic 'Tap “Say something” to test your mic.'; }

# source_index NAME: the sound server's number for the source NAME.
source_index() { pactl list short sources | awk -v n="$1" '$2 == n { print $1 }'; }
# recording_now: some stream records from a microphone now.
recording_now() { [ -n "$(pactl list short source-outputs)" ]; }
# recording_from INDEX: some stream records from that source now.
recording_from() { pactl list source-outputs | grep -q "^[[:space:]]*Source: $1\$"; }

# --- Rows ----------------------------------------------------------------------

# camera_row PICTURE TEXT: with the camera showing PICTURE, the camera card
# says TEXT, the verdict opening the card with the preview included. On
# PipeWire, WebKitGTK 2.50's web process may crash in its video conversion
# once a camera runs (with any camera source, ours or GStreamer's own); the
# reloaded page must then report the camera instead of opening it and
# crashing again, so the web process ends at most once. WebDriver loses the
# page with the crashed process, so after a crash only that count is read.
# A program of its own, so a web process ending spoils no other row.
camera_row() {
  row "$1 camera"
  rig_camera "$1" "cam_$1"
  rig_start_app
  _ends=$(web_process_ends)
  rig_preflight
  wait_for 15 camera_judged "$2" || true
  # Long enough for a reload to open the camera again.
  sleep 8
  _crashes=$(($(web_process_ends) - _ends))
  if [ "$_crashes" -eq 0 ]; then
    rig_no_player_now "the camera runs"
    _said=$(card camera)
    [ "$_said" = "$2" ] && pass "$rig_row: the camera card says \"$2\"" ||
      miss "the camera card says \"$_said\", not \"$2\""
  elif [ "$_crashes" -le 2 ]; then
    # A loaded machine can end the web process before the page's "camera
    # running" mark reached its storage: the first reload then opens the
    # camera once more, and the next one does not.
    echo "# $rig_row: WebKit's web process crashed $_crashes time(s) on the camera; then no more"
    pass "$rig_row: $_crashes web process end(s), no crash loop"
  else
    miss "the web process ended $_crashes times: the reloads kept opening the camera"
  fi
  rig_remove "cam_$1"
}
camera_judged() { card_says camera "$1" || [ "$(web_process_ends)" -gt "$_ends" ]; }

# probe FILTER: a field of `okaylight --probe`'s report.
probe() { "$app" --probe | jq -r "$1"; }
probe_says() { [ "$(probe "$1")" = "$2" ]; }

# camera_probe_rows: who films, asked of PipeWire (PipeWire only). Another
# program's stream is in use and named; this program's own stream is not,
# while it runs nor in the seconds after, when WirePlumber still holds an
# idle camera open (tests/helpers/own_camera_stream asks the probe in its
# own process, as the program does).
camera_probe_rows() {
  rig_camera bright cam_probe
  row "the cameras PipeWire holds"
  _count=$(probe .media.cameras)
  [ "$_count" = 1 ] && pass "$rig_row: the probe counts one camera" ||
    miss "the probe counts \"$_count\" cameras, not 1"
  row "camera held by another program"
  gst-launch-1.0 -q pipewiresrc target-object=cam_probe ! video/x-raw ! fakesink >"$work/gst-held.log" 2>&1 &
  _held=$!
  if wait_for 10 probe_says .camera_in_use true; then
    _said=$(probe '[.camera_probe.path, .camera_probe.holder] | join(" ")')
    [ "$_said" = "pipewire gst-launch-1.0" ] && pass "$rig_row: in use, by gst-launch-1.0, asked of PipeWire" ||
      miss "the probe says \"$_said\", not \"pipewire gst-launch-1.0\""
  else
    miss "the probe never saw the camera in use: $("$app" --probe)"
  fi
  kill "$_held" 2>/dev/null || true
  wait "$_held" 2>/dev/null || true
  wait_for 5 probe_says .camera_in_use false && pass "$rig_row: free once it stops" ||
    miss "still in use after the other program stopped: $("$app" --probe)"

  row "our own camera stream"
  "$helpers/own_camera_stream" cam_probe 6 >"$work/own-stream.log" 2>&1 || true
  sed 's/^/# /' "$work/own-stream.log"
  _answers=$(grep -c '^\(streaming\|stopped [0-9.]*\) in_use=false path=pipewire' "$work/own-stream.log" || true)
  [ "$_answers" -eq 13 ] && pass "$rig_row: not in use while it streams nor in the 6 s after" ||
    miss "$((13 - _answers)) of 13 answers were not \"not in use, asked of PipeWire\""
  rig_remove cam_probe
}

# camera_probe_scan_row: without PipeWire the probe scans the device files.
camera_probe_scan_row() {
  row "camera probe without PipeWire"
  _said=$(probe '[.camera_probe.path, .camera_in_use] | join(" ")')
  [ "$_said" = "/dev/video scan false" ] && pass "$rig_row: the /dev/video scan answers" ||
    miss "the probe says \"$_said\", not \"/dev/video scan false\""
}

# noise_row DB [TITLE]: the noise card reads the chosen microphone's level,
# DB ±4 (a first reading on PipeWire was once seen 4 dB under the hum; every
# other reading on both stacks was within 1 dB).
noise_row() {
  row "${2:-$1 dBFS in the room}"
  rig_preflight
  wait_for 10 recording_now && rig_no_player_now "the noise check listens"
  wait_for 15 card_settled noise || true
  _db=$(noise_db)
  [ "$_db" != null ] && [ "$_db" -ge $(($1 - 4)) ] && [ "$_db" -le $(($1 + 4)) ] &&
    pass "$rig_row: the noise card reads $_db dB" ||
    miss "the noise card reads $_db dB (\"$(card noise)\"), not about $1"
}

# tone_row: the test tone reaches the default output, both notes.
tone_row() {
  row "the test tone"
  open_card speaker
  rig_record_output "$work/tone.raw"
  sleep 0.5
  wd_click "$(wd_button 'Play test tone')"
  sleep 0.5
  rig_no_player_now "the tone plays"
  _tone=$(rig_tone "$work/tone.raw")
  echo "# output monitor: $_tone"
  rig_tone_heard "$_tone" && pass "$rig_row: the output played both notes" ||
    miss "the output's monitor caught no tone: $_tone"
}

# listed_once_row KIND: the settings list each of the rig's devices once.
listed_once_row() {
  row "each $1 once"
  settings_with "$1"
  _twice=$(options "$1" | sort | uniq -d)
  [ -z "$_twice" ] && pass "$rig_row: $(options "$1" | cut -d'|' -f1 | tr '\n' ',')" ||
    miss "listed more than once: $_twice"
}

# chosen_mic_row NAME: the microphone chosen in the settings is the one the
# noise check records from, on the sound server; then the microphone test
# hears the speech on it.
chosen_mic_row() {
  row "the chosen microphone"
  choose Microphone "$1"
  _index=$(source_index "$1")
  rig_preflight
  wait_for 10 recording_from "$_index" && pass "$rig_row: the program records from $1" ||
    miss "no stream records from $1 (source $_index): $(pactl list source-outputs | grep -E 'Source:|node.name' | tr -s ' \n' ' ')"
  wait_for 15 card_settled noise || true
  say_something
  expect_card 10 mic 'Heard you, loud and clear.'
}

# default_mic_row NAME: with the desktop's default microphone NAME, not the
# first one the sound server has, and none chosen in the settings, the
# checks record from NAME, the microphone a call would use (WebKit lists
# the default first, and the page takes the first listed). A program of
# its own, for a user who has chosen nothing; the rig's default after.
default_mic_row() {
  row "the desktop's default microphone, none chosen"
  pactl set-default-source "$1"
  rig_start_app
  rig_preflight
  _index=$(source_index "$1")
  wait_for 10 recording_from "$_index" && pass "$rig_row: the program records from $1" ||
    miss "no stream records from $1 (source $_index): $(pactl list source-outputs | grep -E 'Source:' | tr -s ' \n' ' ')"
  pactl set-default-source "$(rig_default_mic)"
}

# silence_row NAME: a microphone NAME that delivers only zeros is a
# microphone problem, not a quiet room.
silence_row() {
  row "digital silence"
  rig_mic silence "$1"
  choose Microphone "$1"
  rig_preflight
  wait_for 15 card_settled noise || true
  _said=$(card noise)
  _state=$(wd_script "done(document.querySelector('.card[data-card=\"noise\"]')?.dataset.state ?? null)" | jq -r .)
  card_settled noise && [ "$_said" != 'Nice and quiet in here.' ] && [ "$_state" != pass ] &&
    pass "$rig_row: the noise card says \"$_said\" ($_state)" ||
    miss "the noise card says \"$_said\" ($_state, $(noise_db) dB)"
  rig_remove "$1"
}

# no_mic_row: without any microphone the cards say it is missing.
no_mic_row() {
  row "no microphone"
  for _device in $rig_devices; do [ "$(rig_get kind "$_device")" != mic ] || rig_remove "$_device"; done
  rig_preflight
  expect_card 15 noise 'No mic to hear the room with.'
  say_something
  expect_card 10 mic 'No mic in sight.'
}

# sound_restart_row: the sound server ends while the noise check listens
# and comes back: the card leaves "Listening…" with a text of its own, and
# the next preflight hears the room again. A program of its own (a camera
# row before may have lost its page), last in a table: the desktop's camera
# portal does not reconnect to a restarted PipeWire.
sound_restart_row() {
  row "the sound server restarting"
  [ -n "$(rig_default_mic)" ] || rig_mic hum hum
  rig_start_app
  rig_preflight
  wait_for 10 recording_now || miss "the noise check never listened"
  # Once the room's first sound has reached the check (PulseAudio takes up
  # to 1.3 s), well before its 2.5 s of listening are over.
  sleep 1
  rig_sound_restart
  expect_card 10 noise "Couldn't sample the room."
  noise_row -30 "the room again after the restart"
}

# camera_gone_row: the camera the running program has listed goes away
# (unplugged while the program waits in the tray); the next check says it
# is missing instead of waiting for it. Gone while the check has it open,
# the card cannot be read: WebKitGTK's web process mostly crashes on a
# PipeWire camera before its first frame (camera_row), and it sometimes
# does so already while listing one; the row is then skipped.
camera_gone_row() {
  row "the camera going away"
  rig_camera bright cam_gone
  rig_start_app
  _ends=$(web_process_ends)
  # The page lists the devices as it starts.
  sleep 2
  rig_remove cam_gone
  rig_preflight
  if wait_for 10 card_says camera 'No camera in sight.'; then
    pass "$rig_row: the camera card says \"No camera in sight.\""
  elif [ "$(web_process_ends)" -gt "$_ends" ]; then
    echo "ok - $rig_row # SKIP WebKit's web process crashed on the PipeWire camera"
  else
    miss "the camera card says \"$(card camera)\", not \"No camera in sight.\""
  fi
}

# no_camera_row: without a camera the card says none is there.
no_camera_row() {
  row "no camera"
  rig_preflight
  expect_card 15 camera 'No camera in sight.'
}

# stereo_mic_rows SIGNAL...: stereo microphones whose channels' mix is not
# the room: antiphase, whose channels cancel (the same sound, inverted on
# one, as many laptops' pairs are), and right, with sound on the right
# channel only. An analyser of the mix hears silence and half the level;
# the noise check hears the room, as it must a mono microphone whose
# second channel WebKit has let fall a few milliseconds behind (its mix
# reads a hum 4 to 12 dB low). The default microphone is chosen again after.
stereo_mic_rows() {
  for _signal in "$@"; do
    rig_mic "$_signal" "stereo_$_signal"
    choose Microphone "stereo_$_signal"
    case $_signal in
      antiphase) noise_row -30 "a stereo microphone whose channels cancel when mixed" ;;
      right) noise_row -30 "a stereo microphone with sound on the right channel only" ;;
    esac
    choose Microphone "$(rig_default_mic)"
    rig_remove "stereo_$_signal"
  done
}

# every_stack_rows: the rows that hold on both stacks, on one program start
# with a humming ("hum", the default) and a speaking ("talk") microphone
# (the default-microphone row before it starts one of its own).
every_stack_rows() {
  rig_mic hum hum
  rig_mic speech talk
  default_mic_row talk
  rig_start_app
  noise_row -30
  no_camera_row
  tone_row
  listed_once_row Microphone
  stereo_mic_rows antiphase
}

# no_player_row: no MPRIS name was taken on the bus during the table, in
# the listings while the media ran nor between them.
no_player_row() {
  row "no media player"
  _taken=$(players_taken)
  [ -z "$_taken" ] && pass "$rig_row: no MPRIS name on the bus ($rig_listings listings, and between them)" ||
    miss "MPRIS names taken on the bus: $(echo $_taken)"
}
