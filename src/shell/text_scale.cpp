#include "shell/text_scale.hpp"

#include <algorithm>

#include "base/main_thread.hpp"

namespace okaylight {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr double kMinScale = 0.75;
constexpr double kMaxScale = 3.0;

}  // namespace

double text_scale_from_dpi(double dpi) {
  if (!(dpi > 0)) return 1.0;
  return std::clamp(dpi / kBaseDpi, kMinScale, kMaxScale);
}

TextScaleFollower::TextScaleFollower(GdkScreen* screen, GtkSettings* settings,
                                     std::function<void(double)> changed)
    : screen_(ref_object(screen)), settings_(ref_object(settings)), changed_(std::move(changed)) {
  last_ = text_scale_from_dpi(gdk_screen_get_resolution(screen));
  auto* notify = G_CALLBACK(&TextScaleFollower::on_notify);
  screen_handler_ = g_signal_connect(screen, "notify::resolution", notify, this);
  // GTK sets the screen's resolution from gtk-xft-dpi, after telling of
  // the setting's change: the screen's own notification brings the value.
  settings_handler_ = g_signal_connect(settings, "notify::gtk-xft-dpi", notify, this);
}

TextScaleFollower::~TextScaleFollower() {
  g_signal_handler_disconnect(screen_.get(), screen_handler_);
  g_signal_handler_disconnect(settings_.get(), settings_handler_);
}

double TextScaleFollower::current() const { return last_; }

void TextScaleFollower::on_notify(GObject*, GParamSpec*, gpointer self) {
  assert_main_thread("text scale change");
  auto* follower = static_cast<TextScaleFollower*>(self);
  const double scale = text_scale_from_dpi(gdk_screen_get_resolution(follower->screen_.get()));
  // Settings are notified on every XSETTINGS round, changed or not.
  if (scale == follower->last_) return;
  follower->last_ = scale;
  follower->changed_(scale);
}

}  // namespace okaylight
