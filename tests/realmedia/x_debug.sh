#!/bin/sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../integration/lib/common.sh"
. "$here/../integration/lib/webdriver.sh"
. "$here/lib/rig.sh"
. "$here/lib/rows.sh"
realmedia_test dbg pipewire "$@"
rig_mic "${MIC:-hum}" mic1
[ -z "${CAM:-}" ] || rig_camera "$CAM" cam
rig_start_app
rig_preflight
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
  echo "$(now_ms) cam=$(card camera) noise=$(card noise)"
  [ $i = 4 ] && import -window root /tmp/rigx/dbg.png
  sleep 1
done
grep -v "Constraint" "$work/driver.log" | grep -v "^$" | tail -20
