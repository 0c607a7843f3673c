# The product's mark: a tick whose long stroke rises to the upper right, with
# four upright rounded level bars of increasing height on its short stroke,
# in a 100 × 100 box. Sourced by the scripts that draw the tray and app icons.
# mark_shapes PAINT: prints the SVG shapes painted with PAINT (a colour or url(#id)).
mark_shapes() {
  cat <<SVG
    <path d="M 6 57 L 37 86 L 95 16" fill="none" stroke="$1" stroke-width="11"
          stroke-linecap="round" stroke-linejoin="round"/>
    <g fill="$1" stroke="none">
      <rect x="4.5"  y="38" width="6" height="17" rx="3"/>
      <rect x="13"   y="31" width="6" height="31" rx="3"/>
      <rect x="21.5" y="24" width="6" height="46" rx="3"/>
      <rect x="30"   y="17" width="6" height="62" rx="3"/>
    </g>
SVG
}
