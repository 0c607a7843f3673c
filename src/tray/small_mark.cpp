/*
 * Replaces scaling for small status images by drawing the shapes afresh with cairo. Only the
 * source image's average colour is carried over; its pixels are not.
 */
#include "tray/small_mark.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <cairo.h>
#include <gdk/gdk.h>

namespace okaylight::tray {

Rgb mark_colour(GdkPixbuf* image) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  double sums[3] = {0, 0, 0};
  double count = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(image); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
      const guint8* p =
          pixels + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * channels;
      if (alpha && p[3] < 128) continue;  // the edges' blend with nothing
      for (int c = 0; c < 3; ++c) sums[c] += p[c];
      ++count;
    }
  }
  // An image with no opaque pixel gives black instead of a division by zero.
  if (count == 0) return {};
  return {sums[0] / count / 255, sums[1] / count / 255, sums[2] / count / 255};
}

GObjectPtr<GdkPixbuf> draw_small_mark(GdkPixbuf* image, int size) {
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
  const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  // A failed surface also puts the context in an error state, so one check covers both.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  const Rgb colour = mark_colour(image);
  cairo_set_source_rgb(cr.get(), colour.red, colour.green, colour.blue);
  // Drawn on a 16-unit grid. The bars are filled on whole pixels so that
  // no smoothing joins them; the tick may be smooth.
  const double unit = size / 16.0;
  // Rounds grid units to whole pixels. At size 22 a unit is 1.375 pixels: the bars are 3 wide and
  // start at 0 and 4, which leaves pixel column 3 clear.
  const auto px = [unit](double units) { return std::round(units * unit); };
  const double bar_width = std::max(2.0, px(2));
  for (const auto& [left, top] : {std::pair{0.0, 8.0}, std::pair{3.0, 5.0}}) {
    cairo_rectangle(cr.get(), px(left), px(top), bar_width, px(12) - px(top));
    cairo_fill(cr.get());
  }
  // Scaled only now, because the bars are already in pixels while the tick's points and line width
  // are in grid units.
  cairo_scale(cr.get(), unit, unit);
  cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr.get(), 2);
  cairo_move_to(cr.get(), 7, 3);
  cairo_line_to(cr.get(), 7, 13);
  cairo_line_to(cr.get(), 14.6, 2.4);
  cairo_stroke(cr.get());
  // Pending drawing must reach the surface's memory before its pixels are read.
  cairo_surface_flush(surface.get());
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_get_from_surface(surface.get(), 0, 0, size, size));
}

}  // namespace okaylight::tray
