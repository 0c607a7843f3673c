#include "shell/text_scale.hpp"

#include <algorithm>

#include "base/main_thread.hpp"

namespace okaylight {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr double kMinScale = 0.75;
constexpr double kMaxScale = 3.0;

int read_xft_dpi(GtkSettings* settings) {
  int dpi = 0;
  g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
  return dpi;
}

}  // namespace

double text_scale_from_xft_dpi(int xft_dpi) {
  if (xft_dpi <= 0) return 1.0;
  return std::clamp(xft_dpi / 1024.0 / kBaseDpi, kMinScale, kMaxScale);
}

TextScaleFollower::TextScaleFollower(GtkSettings* settings, std::function<void(double)> changed)
    : settings_(ref_object(settings)), changed_(std::move(changed)) {
  last_ = text_scale_from_xft_dpi(read_xft_dpi(settings));
  handler_ = g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(&TextScaleFollower::on_notify), this);
}

TextScaleFollower::~TextScaleFollower() {
  if (handler_ != 0) g_signal_handler_disconnect(settings_.get(), handler_);
}

double TextScaleFollower::current() const { return last_; }

void TextScaleFollower::on_notify(GObject* settings, GParamSpec*, gpointer self) {
  assert_main_thread("text scale change");
  auto* follower = static_cast<TextScaleFollower*>(self);
  const double scale = text_scale_from_xft_dpi(read_xft_dpi(GTK_SETTINGS(settings)));
  // GTK notifies on every XSETTINGS round, changed or not.
  if (scale == follower->last_) return;
  follower->last_ = scale;
  follower->changed_(scale);
}

}  // namespace okaylight
