#!/bin/sh
# The real-capture benchmark's desktop: the real-media rig's PipeWire session
# (tests/realmedia/lib/rig.sh: PipeWire, WirePlumber and its PulseAudio
# service) with its virtual camera and a humming microphone, each checked
# with a native consumer first; then bench/real_capture.py measures the real
# program on it, without mock devices.
#
#   sh bench/real_capture.sh path/to/okaylight [ARG...]   (ARGs go to real_capture.py)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
app=$(realpath "$1")
shift
# A desktop of its own whose sound server the rig starts.
if [ "${OKAYLIGHT_TEST_DESKTOP:-}" != "$0" ]; then
  export OKAYLIGHT_TEST_DESKTOP="$0" OKAYLIGHT_SOUND_SERVER=none
  exec sh "$root/tools/virtual-session.sh" sh "$0" "$app" "$@"
fi
rig_here=$root/tests/realmedia
. "$rig_here/lib/rig.sh"
realmedia_test bench-capture pipewire "$app"
rig_mic hum bench_mic
new_user user
bench() { PYTHONDONTWRITEBYTECODE=1 python3 "$root/bench/real_capture.py" inside "$@"; }
bench preflight "$app" none "$work" "$@"
# A webcam's usual mode, and its only one: whatever the page asks for, the
# camera streams this and the page scales.
export VIRTUAL_CAMERA_MODE=640x480@30
rig_camera bright bench_cam
bench camera "$app" bench_cam "$work" "$@"
