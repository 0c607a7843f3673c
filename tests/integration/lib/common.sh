# Small helpers shared by the end-to-end scripts and the benchmarks.
# Sourced by sh; callers set `work` (a scratch folder) before using `fail`.

# fail TEXT: reports a failed check, with the program's output, and stops.
fail() {
  echo "FAIL: $*" >&2
  for log in "${work:-/nonexistent}"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log") (last lines)" >&2
    tail -n 15 "$log" >&2
  done
  exit 1
}
pass() { echo "ok - $*"; }

# wait_for SECONDS COMMAND...: retries the command every 50 ms until it
# succeeds; fails (status 1) when the time is up.
wait_for() {
  _deadline=$(( $(now_ms) + $1 * 1000 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$(now_ms)" -lt "$_deadline" ] || return 1
    sleep 0.05
  done
}

# app_on_bus: the program has taken its name on the session bus.
app_on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner app.okaylight.Okaylight | grep -q true
}

# The program's window as the window manager sees it.
window_visible() { xdotool search --onlyvisible --name '^Okaylight$' >/dev/null 2>&1; }
window_hidden() { ! window_visible; }

# now_ms: a monotonic clock in milliseconds.
now_ms() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }
