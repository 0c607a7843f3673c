#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <webkit2/webkit2.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

// How long to wait before reloading a page whose web process ended: one
// second after a first end, doubling while the ends follow each other,
// never more than a minute; a page that then ran a minute without ending
// starts again from one second. A crash loop thus settles on one reload a
// minute instead of spinning.
class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  static constexpr std::chrono::milliseconds kStablePeriod{60000};

  // The delay for a web process that ended at `now`.
  std::chrono::milliseconds next_delay(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
  std::chrono::milliseconds delay_{0};
};

// Brings the page back when its web process ends (a crash, the
// out-of-memory killer): logs why, then reloads it after the back-off.
// The reloaded page starts as at launch: it reads the settings again,
// registers the shortcut and sends the tray its state. Main thread only.
class PageRecovery {
 public:
  PageRecovery(WebKitWebView* view, std::function<void()> reload);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_reload(gpointer self);

  WebKitWebView* view_;
  std::function<void()> reload_;
  ReloadBackoff backoff_;
  GSourcePtr pending_;
};

}  // namespace okaylight
