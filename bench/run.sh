#!/bin/sh
# Benchmarks of the real program against Chromium's app mode showing the
# same built page, on a private virtual desktop. `make bench` runs it; it is
# not part of `make test`. Figures and their meaning: docs/performance.md.
#
#   sh bench/run.sh [path/to/okaylight] [--runs N] [--seconds S] [--idle-seconds S]
#                   [--only sizes,launch,startup,requests,resources,showing,preflight,realcapture,calendar,load]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
app=$root/build/okaylight
case "${1:-}" in --*|"") ;; *) app=$(realpath "$1"); shift ;; esac
if [ -z "${OKAYLIGHT_VIRTUAL_DISPLAY:-}" ]; then
  exec sh "$root/tools/virtual-session.sh" sh "$0" "$app" "$@"
fi
echo "Okaylight benchmarks on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
PYTHONDONTWRITEBYTECODE=1 python3 "$root/bench/bench.py" "$app" --dist "$root/ui/dist" "$@"
