#!/bin/sh
# The real program, without mock devices, on PipeWire with WirePlumber and
# its PulseAudio service: the rig's virtual camera and microphones, each
# checked with a native consumer first, and the output's monitor. One
# program start for the rows without a camera; each camera row starts its
# own, so a web process ending there spoils no other row.
#
#   sh tests/realmedia/pipewire.sh path/to/okaylight
set -eu

. "$(cd "$(dirname "$0")" && pwd)/lib/rig.sh"
realmedia_test pipewire pipewire "$@"

every_stack_rows
camera_probe_rows
camera_row bright "You're in frame and looking good."
camera_row covered "Can't see a thing. Is the lens covered?"
camera_gone_row
sound_restart_row
no_player_row

rig_finish
