#!/bin/sh
# Draws the application icon (the mark in white on a rounded green tile) as a
# scalable SVG and as PNGs at the hicolor theme's usual sizes into
# data/icons/hicolor/. Needs rsvg-convert (librsvg2-bin).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tools/mark.sh"
icons="$here/data/icons/hicolor"
name=app.okaylight.Okaylight
mkdir -p "$icons/scalable/apps"
svg="$icons/scalable/apps/$name.svg"
{
  cat <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2FBF6B"/>
      <stop offset="1" stop-color="#14804A"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="112" height="112" rx="26" fill="url(#tile)"/>
  <g transform="translate(27 29) scale(0.74)">
SVG
  mark_shapes '#FFFFFF'
  cat <<SVG
  </g>
</svg>
SVG
} >"$svg"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$icons/${size}x${size}/apps/$name.png" "$svg"
done
