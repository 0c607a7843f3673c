#!/bin/sh
# Runs a command on a private virtual desktop and tears it down afterwards:
# an Xvfb display, its own D-Bus session bus and a sound server with null
# sinks. The command's exit status is the script's.
#
#   tools/virtual-session.sh COMMAND [ARG...]
#
# Inside, DISPLAY, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER and XDG_RUNTIME_DIR
# point at the private desktop; OKAYLIGHT_VIRTUAL_DISPLAY repeats DISPLAY.
# Screen size: OKAYLIGHT_SCREEN (default 1280x800x24). Sound server:
# OKAYLIGHT_SOUND_SERVER, pulseaudio (the default), pipewire (with WirePlumber
# and its PulseAudio service) or none (the command starts its own with
# tools/sound-server.sh).
#
# The bus starts on demand only the services this desktop is meant to have,
# not whatever desktops the machine has installed (a notification service
# or a tray host of theirs would change what a test sees): the system's
# service files whose names match OKAYLIGHT_BUS_SERVICES (shell patterns;
# default below), plus any a test puts in OKAYLIGHT_BUS_SERVICE_DIR.
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

# Inner half: runs inside dbus-run-session, so the bus is already up.
if [ "${1:-}" = "--inside-bus" ]; then
  shift
  . "$(dirname "$0")/sound-server.sh"
  sound=${OKAYLIGHT_SOUND_SERVER:-pulseaudio}
  if [ "$sound" != none ]; then
    sound_server_start "$sound" || true
    pactl load-module module-null-sink sink_name=virtual_speaker >/dev/null 2>&1 || true
    pactl load-module module-null-sink sink_name=virtual_mic_source >/dev/null 2>&1 || true
    pactl set-default-sink virtual_speaker >/dev/null 2>&1 || true
    pactl set-default-source virtual_speaker.monitor >/dev/null 2>&1 || true
  fi
  status=0
  "$@" || status=$?
  sound_server_stop
  exit "$status"
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/okaylight-session.XXXXXX")
chmod 700 "$runtime"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  # The desktop's document portal, started on demand by the session bus,
  # mounts a FUSE file system in the runtime folder; it outlives the bus.
  if grep -q " $runtime/doc " /proc/mounts 2>/dev/null; then
    umount -l "$runtime/doc" 2>/dev/null || fusermount3 -uz "$runtime/doc" 2>/dev/null || true
  fi
  rm -rf "$runtime" 2>/dev/null || echo "virtual-session: could not remove $runtime" >&2
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number nobody uses. Sessions started side by side (ctest -j)
# can pick the same free number; the one whose Xvfb loses the lock moves on.
n=89
xvfb_started=false
while [ "$xvfb_started" = false ] && [ "$n" -lt 190 ]; do
  n=$((n + 1))
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 "${OKAYLIGHT_SCREEN:-1280x800x24}" -nolisten tcp -noreset >"$runtime/xvfb.log" 2>&1 &
  xvfb=$!
  tries=0
  while kill -0 "$xvfb" 2>/dev/null; do
    # Ours once the socket is there and the lock names our Xvfb.
    if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb" ]; then
      xvfb_started=true
      break
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "virtual-session: Xvfb did not start:" >&2
      cat "$runtime/xvfb.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  [ "$xvfb_started" = true ] || { wait "$xvfb" 2>/dev/null || true; xvfb=""; }
done
if [ "$xvfb_started" = false ]; then
  echo "virtual-session: no free display for Xvfb:" >&2
  cat "$runtime/xvfb.log" >&2
  exit 1
fi
display=":$n"

# Settings (dconf), accessibility, the portal with GTK's backend and its
# permission store, and the calendar service: plumbing, not a desktop.
default_services="ca.desrt.dconf org.a11y.Bus org.freedesktop.portal.Desktop org.freedesktop.portal.Documents
  org.freedesktop.impl.portal.PermissionStore org.freedesktop.impl.portal.desktop.gtk org.gtk.GLib.PACRunner
  org.gnome.evolution.dataserver.*"
services="$runtime/dbus-services"
mkdir -p "$services"
for file in /usr/share/dbus-1/services/*.service; do
  [ -e "$file" ] || continue
  name=$(basename "$file" .service)
  for pattern in ${OKAYLIGHT_BUS_SERVICES:-$default_services}; do
    # shellcheck disable=SC2254 # the patterns are meant to match
    case "$name" in $pattern) ln -s "$file" "$services/" && break ;; esac
  done
done
cat >"$runtime/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=$runtime</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

export DISPLAY="$display" OKAYLIGHT_VIRTUAL_DISPLAY="$display" XDG_RUNTIME_DIR="$runtime"
export OKAYLIGHT_BUS_SERVICE_DIR="$services"
export XDG_SESSION_TYPE=x11
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
status=0
dbus-run-session --config-file="$runtime/session-bus.conf" -- sh "$0" --inside-bus "$@" || status=$?
exit "$status"
