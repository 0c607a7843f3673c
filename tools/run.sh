#!/bin/sh
# Starts the built program. Without a display it brings up a virtual one
# with its own session bus and audio server, and says how to look at it.
set -eu
cd "$(dirname "$0")/.."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/okaylight "$@"
fi

# Shows the window on the virtual display (nobody can click a tray icon
# there) and prints how to take a screenshot, then runs the program.
cat >"${TMPDIR:-/tmp}/okaylight-run-inside.sh" <<'INSIDE'
#!/bin/sh
echo "No display found: starting a virtual one (Xvfb $OKAYLIGHT_VIRTUAL_DISPLAY) with its own session bus and audio server"
echo "Take a screenshot with: DISPLAY=$OKAYLIGHT_VIRTUAL_DISPLAY import -window root /tmp/shot.png"
echo "Show the window with:   DISPLAY=$OKAYLIGHT_VIRTUAL_DISPLAY DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS' ./build/okaylight"
exec ./build/okaylight "$@"
INSIDE
exec sh tools/virtual-session.sh sh "${TMPDIR:-/tmp}/okaylight-run-inside.sh" "$@"
