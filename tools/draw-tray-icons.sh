#!/bin/sh
# Draws the three status images (the tick with its four level bars) from one
# SVG template per colour and renders them as 8-bit RGBA PNGs into assets/tray/.
# Run from anywhere; needs rsvg-convert (librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tools/mark.sh"
out="$here/assets/tray"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# draw NAME SIZE TOP_COLOUR BOTTOM_COLOUR
draw() {
  cat >"$work/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <defs>
    <linearGradient id="shade" x1="0" y1="0" x2="0" y2="1" gradientUnits="objectBoundingBox">
      <stop offset="0" stop-color="$3"/>
      <stop offset="1" stop-color="$4"/>
    </linearGradient>
  </defs>
$(mark_shapes "url(#shade)")
</svg>
SVG
  rsvg-convert --width "$2" --height "$2" --format png --output "$out/$1.png" "$work/$1.svg"
}

draw default   128  '#4FD483' '#1E9E55'
draw notes     1000 '#FFC443' '#E08A00'
draw not-ready 1000 '#FF6B6B' '#D12F35'
