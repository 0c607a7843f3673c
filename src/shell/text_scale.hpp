#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

// The desktop's text size as GTK applies it to its own text: the screen's
// font resolution, which is gtk-xft-dpi (following GNOME's
// text-scaling-factor through the XSETTINGS daemon, KDE's and Xfce's font
// DPI, an Xft.dpi resource) times GDK_DPI_SCALE. 96 dpi is the size the
// page is drawn for.

// The factor the page is zoomed by at `dpi`: 1.0 when unset (0 or less, as
// GDK says it), else the ratio to 96 dpi, kept within 0.75 and 3 so that a
// stray setting cannot make the page unusable.
double text_scale_from_dpi(double dpi);

// Follows the font resolution of `screen` (its own notification and
// gtk-xft-dpi's on `settings`): `changed` hears each new scale, not the
// current one (read that with current()). Main thread only.
class TextScaleFollower {
 public:
  TextScaleFollower(GdkScreen* screen, GtkSettings* settings, std::function<void(double)> changed);
  ~TextScaleFollower();
  TextScaleFollower(const TextScaleFollower&) = delete;
  TextScaleFollower& operator=(const TextScaleFollower&) = delete;

  double current() const;

 private:
  static void on_notify(GObject*, GParamSpec*, gpointer self);

  GObjectPtr<GdkScreen> screen_;
  GObjectPtr<GtkSettings> settings_;
  std::function<void(double)> changed_;
  double last_ = 1.0;
  gulong screen_handler_ = 0;
  gulong settings_handler_ = 0;
};

}  // namespace okaylight
