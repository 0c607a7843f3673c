# Plays the desktop's tray host against the program's status item: a test
# watcher takes the item's registration, gdbus reads the item's properties
# and clicks its menu. Needs common.sh and a session bus; set `helpers` to
# the folder holding sni_watcher.

# tray_watch LOG: starts the watcher (its pid in `watcher_pid`), writing its
# registrations to LOG.
tray_watch() {
  "$helpers/sni_watcher" >"$1" 2>&1 &
  watcher_pid=$!
  tray_log=$1
  wait_for 10 grep -q '^watching' "$1" || fail "the tray watcher did not start"
}

# tray_wait_item SECONDS: waits for an item registration newer than the
# last one seen and sets `tray_service` to the item's bus name.
tray_seen=0
tray_registered_anew() { [ "$(grep -c '^registered ' "$tray_log")" -gt "$tray_seen" ]; }
tray_wait_item() {
  wait_for "$1" tray_registered_anew || return 1
  tray_seen=$(grep -c '^registered ' "$tray_log")
  tray_service=$(sed -n 's/^registered \(:[0-9.]*\).*/\1/p' "$tray_log" | tail -n 1)
  [ -n "$tray_service" ]
}

# tray_property NAME: the item's property as gdbus prints it.
tray_property() {
  gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# tray_tooltip: the tooltip's title text alone.
tray_tooltip() { tray_property ToolTip | sed -n "s/.*\[\], '\([^']*\)'.*/\1/p"; }
tray_tooltip_is() { [ "$(tray_tooltip)" = "$1" ]; }
tray_tooltip_is_not() { t=$(tray_tooltip) && [ -n "$t" ] && [ "$t" != "$1" ]; }

# tray_image: a fingerprint of the item's current image.
tray_image() { tray_property IconPixmap | md5sum | cut -c1-12; }

# tray_activate: a left click on the item.
tray_activate() {
  gdbus call --session --dest "$tray_service" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}

# tray_choose LABEL: clicks the menu entry with that label.
tray_choose() {
  _id=$(gdbus call --session --dest "$tray_service" --object-path /MenuBar \
          --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
        grep -o "([0-9]*, {[^}]*'label': <'$1'>" | sed 's/^(\([0-9]*\),.*/\1/')
  [ -n "$_id" ] || fail "no menu entry \"$1\""
  gdbus call --session --dest "$tray_service" --object-path /MenuBar \
    --method com.canonical.dbusmenu.Event "$_id" clicked '<int32 0>' 0 >/dev/null
}
