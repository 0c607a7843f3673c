#!/bin/sh
# The real program, without mock devices, on plain PulseAudio: microphones
# as remapped monitors of mono null sinks, each checked with a native
# consumer first, and the output's monitor. No camera reaches WebKit here.
# One program start for the whole table.
#
#   sh tests/realmedia/pulseaudio.sh path/to/okaylight
set -eu

. "$(cd "$(dirname "$0")" && pwd)/lib/rig.sh"
realmedia_test pulseaudio pulseaudio "$@"

every_stack_rows
# On PipeWire WebKit opens a microphone with one channel, the first.
stereo_mic_rows right
silence_row mute
chosen_mic_row talk
no_mic_row
camera_probe_scan_row
sound_restart_row
no_player_row

rig_finish
