# A private sound server for a virtual desktop, in the desktop's own
# XDG_RUNTIME_DIR and on its session bus. Sourced by sh:
#
#   . tools/sound-server.sh
#   sound_server_start pulseaudio|pipewire   # a bare server; sets PULSE_SERVER
#   ...                                      # pactl load-module, pw-cli, clients
#   sound_server_stop
#
# pulseaudio: PulseAudio without any default module (no hardware to probe),
# only its native protocol. pipewire: PipeWire, WirePlumber and PipeWire's
# PulseAudio service, each from a copy of the installed configuration
# without the realtime module (it renices and asks for realtime scheduling,
# which a private session neither needs nor may get). Either way the
# PulseAudio protocol answers on $XDG_RUNTIME_DIR/pulse/native, so pactl,
# pacat and parecord speak to both. Logs go to $XDG_RUNTIME_DIR/*.log.
# The server's processes are `sound_server_pids`.

sound_server_pids=""

# sound_server_start KIND
sound_server_start() {
  mkdir -p "$XDG_RUNTIME_DIR/pulse"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  case "$1" in
    pulseaudio) sound_server_start_pulseaudio ;;
    pipewire) sound_server_start_pipewire ;;
    *) echo "sound-server: unknown sound server $1" >&2; return 2 ;;
  esac
  _tries=0
  until sound_server_ready "$1"; do
    _tries=$((_tries + 1))
    if [ "$_tries" -gt 100 ] || ! sound_server_running; then
      echo "sound-server: $1 did not start (see $XDG_RUNTIME_DIR/*.log)" >&2
      return 1
    fi
    sleep 0.1
  done
}

# sound_server_ready KIND: the PulseAudio protocol answers and, on
# PipeWire, WirePlumber has published the "default" metadata: until then
# PipeWire's PulseAudio service refuses to set a default device ("Not
# supported"), which a slow start showed.
sound_server_ready() {
  pactl info >/dev/null 2>&1 || return 1
  [ "$1" != pipewire ] || pw-cli ls Metadata 2>/dev/null | grep -q 'metadata.name = "default"'
}

# sound_server_running: every process of the server is alive.
sound_server_running() {
  [ -n "$sound_server_pids" ] || return 1
  for _pid in $sound_server_pids; do kill -0 "$_pid" 2>/dev/null || return 1; done
}

sound_server_stop() {
  for _pid in $sound_server_pids; do kill "$_pid" 2>/dev/null || true; done
  for _pid in $sound_server_pids; do wait "$_pid" 2>/dev/null || true; done
  sound_server_pids=""
}

sound_server_start_pulseaudio() {
  # PulseAudio warns when started as root but serves this user session.
  pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
    --load="module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
    --log-target=file:"$XDG_RUNTIME_DIR/pulse.log" >/dev/null 2>&1 &
  sound_server_pids=$!
}

# without_realtime < CONF > COPY: the configuration without the block that
# loads libpipewire-module-rt (it closes with a brace at its own indentation).
without_realtime() {
  awk '
    skip && $0 == indent "}" { skip = 0; next }
    skip { next }
    /^[ \t]*\{ *name *= *libpipewire-module-rt/ { match($0, /^[ \t]*/); indent = substr($0, 1, RLENGTH); skip = 1; next }
    { print }'
}

sound_server_start_pipewire() {
  _config="$XDG_RUNTIME_DIR/sound-config"
  rm -rf "$_config"
  mkdir -p "$_config/pipewire" "$_config/state"
  cp -r /usr/share/wireplumber "$_config/wireplumber"
  without_realtime </usr/share/wireplumber/wireplumber.conf >"$_config/wireplumber/wireplumber.conf"
  for _conf in pipewire.conf pipewire-pulse.conf client.conf; do
    without_realtime <"/usr/share/pipewire/$_conf" >"$_config/pipewire/$_conf"
  done
  # The servers' own settings and WirePlumber's remembered defaults stay in
  # this session: nothing from the user's folders, nothing left behind.
  set -- env PIPEWIRE_CONFIG_DIR="$_config/pipewire" WIREPLUMBER_CONFIG_DIR="$_config/wireplumber" \
    XDG_CONFIG_HOME="$_config" XDG_STATE_HOME="$_config/state" PIPEWIRE_LOG_SYSTEMD=false
  "$@" pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
  sound_server_pids=$!
  _tries=0
  until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do
    _tries=$((_tries + 1))
    [ "$_tries" -le 100 ] && kill -0 "$sound_server_pids" 2>/dev/null || return 0
    sleep 0.05
  done
  "$@" wireplumber >"$XDG_RUNTIME_DIR/wireplumber.log" 2>&1 &
  sound_server_pids="$sound_server_pids $!"
  "$@" pipewire -c pipewire-pulse.conf >"$XDG_RUNTIME_DIR/pipewire-pulse.log" 2>&1 &
  sound_server_pids="$sound_server_pids $!"
}
