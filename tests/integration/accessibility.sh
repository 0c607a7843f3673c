#!/bin/sh
# The real program as assistive technology and a user with large text meet
# it: its accessible tree read over AT-SPI (every control named, the card
# outcomes and the verdict spoken through the page's live region), and the
# desktop's text scale (GDK_DPI_SCALE, as GTK applies it to its own text):
# at 1.5 the page's text is larger on the screen than at 1, the window has
# grown within the work area, and nothing in the views is cut off.
#
#   sh tests/integration/accessibility.sh path/to/okaylight
set -eu

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/common.sh"
. "$here/lib/webdriver.sh"
export OKAYLIGHT_SCREEN=1280x800x24
desktop_test accessibility "$@"

# Debian's own interpreter: pyatspi is a Debian package.
tree() { /usr/bin/python3 "$here/lib/atspi_tree.py" "$app_pid" >"$work/tree.jsonl" 2>>"$work/atspi.log"; }
# The heading's height on the screen, in pixels, as AT-SPI reports it.
heading_height() {
  tree && jq -r --arg n "$1" 'select(.role == "heading" and .name == $n) | .extents[3]' "$work/tree.jsonl" | head -n 1
}
# Elements of the view shown whose content is cut: wider than their box
# where the box hides the rest, or reaching past the page's right edge.
clipped() {
  wd_script "const out = [];
    const width = document.documentElement.clientWidth;
    for (const el of document.querySelectorAll('main *')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || el.closest('[inert], [aria-hidden=\"true\"], .sr-only')) continue;
      const style = getComputedStyle(el);
      const hides = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis';
      if ((hides && el.scrollWidth > el.clientWidth + 1) || r.right > width + 1)
        out.push(el.tagName + '.' + el.className + ': ' + (el.textContent || '').slice(0, 40));
    }
    done(out);"
}
# nothing_clipped: `clipped` lists nothing; `cut` keeps its last answer. Asked
# until it holds, for a view still sliding in or a loaded machine's late answer.
nothing_clipped() {
  cut=$(clipped)
  [ "$cut" = '[]' ]
}
announced() { wd_script "done(document.querySelector('[data-announcer]')?.textContent ?? '')"; }

# --- At the desktop's default text size ------------------------------------
new_user plain '{}'
wd_start "$app" --mock-media
wait_for 20 window_visible || fail "the first start did not show the onboarding"
wait_for 10 wd_shows "$(wd_button Allow)" || fail "no onboarding"
heading_focused() {
  tree && jq -es 'any(.[]; .role == "heading" and .name == "Welcome to Okaylight" and (.states | index("focused")))' \
    "$work/tree.jsonl"
}
wait_for 10 heading_focused || fail "the first show left the focus off the onboarding's heading: $(grep heading "$work/tree.jsonl")"
base=$(heading_height 'Welcome to Okaylight')
[ -n "$base" ] && [ "$base" -gt 0 ] || fail "no heading in the accessible tree: $(head -c 2000 "$work/tree.jsonl")"
pass "the onboarding is in the accessible tree, its heading focused ($base px tall)"

wd_click "$(wd_button Allow)"
wd_click "$(wd_button Allow)"
wd_click "$(wd_button 'Run my first check')"
# The automatic checks settle: the verdict waits for the microphone test,
# or, where the mock media leave the tests untested, is ready already.
verdict_announced() { announced | grep -Eq "(Almost set|You're ready|Almost there)\."; }
wait_for 30 verdict_announced || fail "the verdict was not announced: $(announced)"
announced | grep -Eq '(Camera|Microphone|Background noise|Speaker|Network): (Good|Heads up|Fix|Allow)\.' ||
  fail "no card outcome announced with the verdict: $(announced)"
# A green verdict's overlay keeps the view out of reach while it plays.
uncovered() { [ "$(wd_script "done(document.querySelector('.takeover, [inert]:not(.card-drawer)') === null)")" = true ]; }
wait_for 10 uncovered || fail "the completion overlay stayed"
tree
# Assistive technology sees the one live region, polite, with the words.
jq -es '[.[] | select(.role == "status bar" and (.attributes | index("container-live:polite")))]
  | length == 1 and (.[0].text | test("Almost set|You.re ready|Almost there"))' "$work/tree.jsonl" >/dev/null ||
  fail "the live region is not one polite status with the verdict: $(grep 'status bar' "$work/tree.jsonl")"
# Every control the keyboard reaches has a name.
unnamed=$(jq -c 'select((.states | index("focusable")) and (.role | test("button|check box|combo box|toggle|link|entry|slider|switch|menu item")) and .name == "")' "$work/tree.jsonl")
[ -z "$unnamed" ] || fail "controls without a name: $unnamed"
controls=$(jq -c 'select((.states | index("focusable")) and (.role | test("button|combo box|switch")))' "$work/tree.jsonl" | wc -l)
[ "$controls" -gt 5 ] || fail "only $controls controls in the preflight's tree"
pass "the verdict and the card outcomes are announced through one polite live region; $controls controls, all named"
wd_stop

# --- At a text scale of 1.5 ------------------------------------------------
new_user large '{}'
GDK_DPI_SCALE=1.5 wd_start "$app" --mock-media
wait_for 20 window_visible || fail "the first start at 1.5 did not show the onboarding"
wait_for 10 wd_shows "$(wd_button Allow)" || fail "no onboarding at 1.5"
large=$(heading_height 'Welcome to Okaylight')
[ "$((large * 10))" -ge "$((base * 14))" ] || fail "the heading is $large px tall at 1.5, $base px at 1"
geometry=$(xdotool getwindowgeometry --shell "$(window_id)")
eval "$(echo "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
# shellcheck disable=SC2153
[ "$WIDTH" -ge 600 ] && [ "$((X + WIDTH))" -le 1280 ] && [ "$((Y + HEIGHT))" -le 800 ] ||
  fail "the window did not grow within the screen: $geometry"
wait_for 10 nothing_clipped || fail "cut off in the onboarding at 1.5: $cut"
pass "at 1.5 the heading is $large px tall (at 1: $base px), the window ${WIDTH}x$HEIGHT, nothing cut off"

# WebKitWebDriver's clicks miss on a zoomed page: the buttons are pressed
# from inside it.
press() {
  wait_for 10 wd_shows "$(wd_button "$1")" || fail "no button \"$1\" at 1.5"
  _name=$(jq -cn --arg n "$1" '$n')
  wd_script "for (const b of document.querySelectorAll('button:not([disabled])'))
      if (b.textContent.trim() === $_name || b.getAttribute('aria-label') === $_name) { b.click(); break; }
    done(true);" >/dev/null
}
press Allow
wait_for 10 wd_shows "//*[normalize-space()='Allowed']" || fail "the camera was not allowed at 1.5"
press Allow
press 'Run my first check'
wait_for 30 verdict_announced || fail "no verdict at 1.5: $(announced)"
wait_for 10 uncovered || fail "the completion overlay stayed at 1.5"
wait_for 10 nothing_clipped || fail "cut off in the preflight at 1.5: $cut"
press Settings
wait_for 10 wd_shows "//h1[normalize-space()='Settings']" || fail "the settings did not open"
wait_for 10 nothing_clipped || fail "cut off in the settings at 1.5: $cut"
pass "at 1.5 nothing is cut off in the preflight or the settings"
