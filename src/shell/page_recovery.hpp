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
// starts again from one second, as does one that was told the reloaded
// page works. A crash loop thus settles on one reload a minute instead of
// spinning.
class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  static constexpr std::chrono::milliseconds kStablePeriod{60000};

  // The delay for a web process that ended at `now`.
  std::chrono::milliseconds next_delay(Clock::time_point now);
  // The page works again: the next end is a first one.
  void reset() { last_reload_.reset(); }

 private:
  std::optional<Clock::time_point> last_reload_;
  std::chrono::milliseconds delay_{0};
};

// A web process that hangs (a deadlock in WebKit's media code, say) never
// ends by itself. One that stays unresponsive this long is ended, so the
// page reloads as after a crash. Far above what a busy page on a loaded
// two-core machine takes to answer (WebKit already calls a process
// unresponsive after 3 s without an answer; the limit counts from then),
// still short enough that a user waiting on a frozen window sees it come
// back. `configured` (a positive number of milliseconds, from the
// environment) shortens it for tests.
inline constexpr std::chrono::milliseconds kUnresponsiveLimit{15000};
std::chrono::milliseconds unresponsive_limit(const char* configured);

// Brings the page back when its web process ends (a crash, the
// out-of-memory killer) or stays unresponsive for `hang_limit`: logs why,
// ends a hung process, then reloads the page after the back-off. The
// reloaded page starts as at launch: it reads the settings again, registers
// the shortcut and sends the tray its state. Main thread only.
class PageRecovery {
 public:
  PageRecovery(WebKitWebView* view, std::function<void()> reload, std::chrono::milliseconds hang_limit);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Reloads at once when a reload waits for its back-off, or when the page
  // was let go: the user asked for the page.
  void reload_now();
  // Ends the web process on purpose (the window has long been hidden): not
  // a crash, so no reload and no back-off; the page stays down until
  // reload_now().
  void release();
  // The page was let go and is not loaded again yet.
  bool released() const { return released_; }
  // The reloaded page works: the next end waits the shortest delay again.
  void page_settled() { backoff_.reset(); }

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_reload(gpointer self);
  static void on_responsiveness(GObject*, GParamSpec*, gpointer self);
  static gboolean on_hang_limit(gpointer self);

  WebKitWebView* view_;
  std::function<void()> reload_;
  std::chrono::milliseconds hang_limit_;
  ReloadBackoff backoff_;
  // The reload waiting for its back-off.
  GSourcePtr pending_;
  // Running while the web process is unresponsive; ends it at the limit.
  GSourcePtr hang_;
  bool released_ = false;
};

}  // namespace okaylight
