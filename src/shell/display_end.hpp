#pragma once

namespace okaylight {

// When the X server ends under the program, the toolkit ends the process
// at once and, for a server that simply went away, without a word. From
// this call on the end says which display closed first; the toolkit's own
// end (status 1) follows unchanged. Nothing happens on other displays.
void say_when_display_ends();

}  // namespace okaylight
