#!/bin/sh
# Draws the two images of Hushpad, the in-call controls product the page
# promotes: a square icon and a wordmark with light lettering for the
# promotion card's dark green background. Drawn at three times the size the
# page shows them (24 and 17 pixels high), sharp on screens scaled up to 3,
# and no heavier than that: the page is built into the program.
# Usage: sh tools/draw-promo-images.sh [output folder]   (needs rsvg-convert)
set -eu

out=${1:-"$(dirname "$0")/../ui/assets/public"}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The mark: a rounded green tile holding a microphone capsule crossed by a
# mute stroke, drawn on a 256-unit grid so both images share it.
mark='
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#2fe08a"/>
      <stop offset="1" stop-color="#0f8f57"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="56" fill="url(#tile)"/>
  <rect x="8" y="8" width="240" height="120" rx="56" fill="#ffffff" opacity="0.08"/>
  <g fill="none" stroke="#0c1f1b" stroke-width="18" stroke-linecap="round" stroke-linejoin="round">
    <rect x="100" y="52" width="56" height="100" rx="28"/>
    <path d="M72 124a56 56 0 0 0 112 0"/>
    <path d="M128 180v28"/>
    <path d="M98 210h60"/>
  </g>
  <path d="M64 60L192 196" stroke="#eef4f0" stroke-width="26" stroke-linecap="round"/>
  <path d="M64 60L192 196" stroke="#0c1f1b" stroke-width="12" stroke-linecap="round"/>
'

cat >"$tmp/icon.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
$mark
</svg>
SVG

cat >"$tmp/wordmark.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="1462" height="264" viewBox="0 0 1462 264">
  <g transform="translate(4 4) scale(1)">$mark</g>
  <text x="312" y="206" fill="#eef4f0" font-family="DejaVu Sans, Liberation Sans, sans-serif"
        font-weight="bold" font-size="200" letter-spacing="-6"
        textLength="1140" lengthAdjust="spacingAndGlyphs">Hushpad</text>
</svg>
SVG

rsvg-convert -w 72 -h 72 "$tmp/icon.svg" -o "$out/hushpad-icon.png"
rsvg-convert -h 51 "$tmp/wordmark.svg" -o "$out/hushpad-wordmark.png"
echo "wrote $out/hushpad-icon.png and $out/hushpad-wordmark.png"
