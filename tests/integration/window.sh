#!/bin/sh
# The window on a desktop with panels: where clicks on the status item put
# it (always inside the work area, hidden or already shown, whatever point
# the tray host reports), the smallest the page can get, and the identity
# and hints the desktop reads from it.
#
#   sh tests/integration/window.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/tray.sh"
. "$here/lib/webdriver.sh"
export OKAYLIGHT_SCREEN=1280x800x24
desktop_test window "$@"

# A panel of 30 px at the top and one of 40 px at the bottom, announced as a
# window manager announces them.
area_x=0 area_y=30 area_w=1280 area_h=730
python3 "$here/lib/work_area.py" "$area_x" "$area_y" "$area_w" "$area_h"

new_user config
tray_watch "$work/watcher.log"
wd_start "$app" --mock-media
tray_wait_item 30 || fail "the status item never registered"

# --- Identity and hints --------------------------------------------------
tray_choose 'Show Okaylight'
wait_for 10 window_visible || fail "\"Show Okaylight\" did not show the window"
sleep 0.5
# Before any click on the icon: where the tray most likely is (checked below,
# once the decorations' margin is known).
first_show=$(xdotool getwindowgeometry --shell "$(window_id)" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' ')
hints=$(xprop -id "$(window_id)" WM_CLASS _NET_WM_WINDOW_TYPE)
echo "$hints" | grep -qF 'WM_CLASS(STRING) = "app.okaylight.Okaylight", "app.okaylight.Okaylight"' ||
  fail "WM_CLASS is not the application id: $hints"
echo "$hints" | grep -qF '_NET_WM_WINDOW_TYPE_DIALOG' || fail "not a dialog for tiling window managers: $hints"
pass "WM_CLASS is the application id; the window is a dialog"

# --- The page area's minimum size ---------------------------------------
# Shrunk to the smallest size the window asks the window manager for, the
# page still gets its 380 x 520.
start_size=$(xdotool getwindowgeometry --shell "$(window_id)" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | tr '\n' ' ')
min_size=$(xprop -id "$(window_id)" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
[ -n "$min_size" ] || fail "no minimum size: $(xprop -id "$(window_id)" WM_NORMAL_HINTS)"
# shellcheck disable=SC2086
xdotool windowsize "$(window_id)" $min_size
page_size() { wd_script "done(window.innerWidth + 'x' + window.innerHeight)" | tr -d '"'; }
page_is() { [ "$(page_size)" = "$1" ]; }
wait_for 10 page_is 380x520 || fail "at the window's minimum ($min_size) the page is $(page_size), not 380x520"
xdotool windowsize "$(window_id)" 900 900
page_is_larger() { w=$(page_size); [ "${w%x*}" -gt 380 ] && [ "${w#*x}" -gt 520 ]; }
wait_for 10 page_is_larger || fail "the window did not grow past its minimum: $(page_size)"
# shellcheck disable=SC2086
xdotool windowsize "$(window_id)" $start_size
tray_activate
wait_for 10 window_hidden || fail "a click on the status item did not hide the window"
pass "the page keeps 380 x 520 at the window's minimum size ($min_size) and can grow"

# --- Placement -----------------------------------------------------------
# Measured above: at the window's minimum the page had 380 px of its width.
margin=0
margin=$(((${min_size%% *} - 380) / 2))
# shellcheck disable=SC2086
set -- $first_show
[ $(($1 + $3 - margin)) -eq $((area_x + area_w)) ] && [ $(($2 + margin)) -eq "$area_y" ] ||
  fail "before any click the window came up at $first_show (margin $margin), not in the work area's top-right corner"
pass "before any click on the icon the window comes up in the work area's top-right corner, beside the top panel"
# geometry: the shown window's "x y width height" without the margin that
# its client-side decorations keep around it for the shadow and resize
# handles (nothing of the window is drawn there).
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  echo "$((X + margin)) $((Y + margin)) $((WIDTH - 2 * margin)) $((HEIGHT - 2 * margin))"
}
inside_work_area() {
  set -- $(geometry)
  [ "$1" -ge "$area_x" ] && [ "$2" -ge "$area_y" ] &&
    [ $(($1 + $3)) -le $((area_x + area_w)) ] && [ $(($2 + $4)) -le $((area_y + area_h)) ]
}
# The geometry stays put for a moment: the move has been carried out.
settled() {
  before=$(geometry); sleep 0.3; [ "$(geometry)" = "$before" ]
}

# click_at X Y HIDDEN|SHOWN: the tray host reports a click at (X, Y) with the
# pointer there; the window was hidden (a left click shows it) or already
# shown (a right click, then "Show Okaylight" from the menu).
click_at() {
  xdotool mousemove "$1" "$2"
  if [ "$3" = HIDDEN ]; then
    window_hidden || fail "the window should be hidden before the click at $1,$2"
    gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.Activate "$1" "$2" >/dev/null
  else
    window_visible || fail "the window should be shown before the click at $1,$2"
    gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.ContextMenu "$1" "$2" >/dev/null
    tray_choose 'Show Okaylight'
  fi
  wait_for 10 window_visible || fail "no window after the click at $1,$2 ($3)"
  wait_for 5 settled || true
}

for state in HIDDEN SHOWN; do
  if [ "$state" = SHOWN ]; then
    tray_choose 'Show Okaylight'
    wait_for 10 window_visible || fail "\"Show Okaylight\" did not show the window"
  fi
  for point in '640 0' '640 799' '0 400' '1279 400' '1279 0' '0 799' '1279 799'; do
    # shellcheck disable=SC2086
    click_at $point "$state"
    inside_work_area || fail "a click at $point ($state) put the window at $(geometry), outside the work area"
    if [ "$state" = HIDDEN ]; then
      tray_activate
      wait_for 10 window_hidden || fail "a click on the status item did not hide the window"
    fi
  done
  pass "clicks at every screen edge and corner keep the window in the work area ($state before)"
done

# A right-edge click while shown: the window sits flush with the work
# area's right edge, centred nowhere past it.
click_at 1279 400 SHOWN
set -- $(geometry)
[ $(($1 + $3)) -eq $((area_x + area_w)) ] || fail "right-edge click: $(geometry) is not flush with the right edge"
DISPLAY="$OKAYLIGHT_VIRTUAL_DISPLAY" import -window root "${OKAYLIGHT_SCREENSHOT:-$work/right-edge.png}" 2>/dev/null || true

# Hosts without a position send (0,0): the window comes up at the pointer
# (centred under it, inside the work area), never at the top-left corner.
tray_activate
wait_for 10 window_hidden || fail "a click on the status item did not hide the window"
for state in HIDDEN SHOWN; do
  [ "$state" = HIDDEN ] || { tray_choose 'Show Okaylight'; wait_for 10 window_visible || fail "not shown"; }
  xdotool mousemove 900 795
  if [ "$state" = HIDDEN ]; then
    gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
  else
    gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.ContextMenu 0 0 >/dev/null
    tray_choose 'Show Okaylight'
  fi
  wait_for 10 window_visible || fail "no window after a (0,0) click ($state)"
  wait_for 5 settled || true
  set -- $(geometry)
  [ $(($1 + $3 / 2)) -eq 900 ] || fail "a (0,0) click ($state) put the window at $(geometry), not under the pointer"
  inside_work_area || fail "a (0,0) click ($state) put the window at $(geometry), outside the work area"
  [ "$state" = SHOWN ] || { tray_activate; wait_for 10 window_hidden || fail "not hidden"; }
done
pass "a click reported at (0,0) puts the window under the pointer, hidden or shown"
