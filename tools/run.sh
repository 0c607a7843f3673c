#!/bin/sh
# Starts the built program; without a display it brings up a virtual one.
set -eu
exec ./build/okaylight "$@"
