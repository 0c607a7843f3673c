#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/glib_ptr.hpp"

namespace okaylight::tray {

// Below this height a scaled-down mark loses its shape: its thin bars run
// together into a block. The status item draws those sizes itself.
inline constexpr int kSmallMarkBelow = 32;

// The average colour of the image's opaque pixels, as RGB.
struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};
Rgb mark_colour(GdkPixbuf* image);

// The mark redrawn for a small panel, `size` pixels square, in the image's
// colour: two bars on whole pixels with a clear pixel between them, and the
// tick beside them. None if drawing fails.
GObjectPtr<GdkPixbuf> draw_small_mark(GdkPixbuf* image, int size);

}  // namespace okaylight::tray
