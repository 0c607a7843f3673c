#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

// The desktop's text size as GTK hears it: gtk-xft-dpi, in 1024ths of a dot
// per inch, follows GNOME's text-scaling-factor (through the XSETTINGS
// daemon), KDE's and Xfce's font DPI, an Xft.dpi resource and GDK_DPI_SCALE.
// 96 dpi is the size the page is drawn for.

// The factor the page is zoomed by for `xft_dpi`: 1.0 when unset (0 or
// less, as GTK says it), else the ratio to 96 dpi, kept within 0.75 and 3 so
// that a stray setting cannot make the page unusable.
double text_scale_from_xft_dpi(int xft_dpi);

// Follows gtk-xft-dpi on `settings`: `changed` hears each new scale, not the
// current one (read that with current()). Main thread only.
class TextScaleFollower {
 public:
  TextScaleFollower(GtkSettings* settings, std::function<void(double)> changed);
  ~TextScaleFollower();
  TextScaleFollower(const TextScaleFollower&) = delete;
  TextScaleFollower& operator=(const TextScaleFollower&) = delete;

  double current() const;

 private:
  static void on_notify(GObject* settings, GParamSpec*, gpointer self);

  GObjectPtr<GtkSettings> settings_;
  std::function<void(double)> changed_;
  double last_ = 1.0;
  gulong handler_ = 0;
};

}  // namespace okaylight
