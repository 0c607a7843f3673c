/*
 * Gets the page loaded again after its web process ends. Each end arrives in on_terminated, which
 * either accepts it as a planned release or starts the reload timer `pending_`. Lost
 * responsiveness starts a second timer, `hang_`, whose expiry ends the process and so leads back
 * to on_terminated.
 */
#include "shell/page_recovery.hpp"

#include <algorithm>
#include <utility>

namespace okaylight {

namespace {

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended by the program";
  }
  return "ended";
}

}  // namespace

std::chrono::milliseconds unresponsive_limit(const char* configured) {
  guint64 value = 0;
  // Text that is not wholly a decimal number from 1 to G_MAXUINT, such as "0" or "15s", gives the
  // default.
  if (configured && g_ascii_string_to_unsigned(configured, 10, 1, G_MAXUINT, &value, nullptr))
    return std::chrono::milliseconds(value);
  return kUnresponsiveLimit;
}

std::chrono::milliseconds ReloadBackoff::next_delay(Clock::time_point now) {
  const bool stable = !last_reload_ || now - *last_reload_ >= kStablePeriod;
  // Ends in quick succession wait 1, 2, 4, 8, 16 and 32 s, then 60 s, as 64 is capped.
  delay_ = stable ? kFirstDelay : std::min(delay_ * 2, kLongestDelay);
  // Stores when the reload is due, not when the process ended, so the wait does not count towards
  // the stable period.
  last_reload_ = now + delay_;
  return delay_;
}

PageRecovery::PageRecovery(WebKitWebView* view, std::function<void()> reload,
                           std::chrono::milliseconds hang_limit)
    : view_(view), reload_(std::move(reload)), hang_limit_(hang_limit) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
}

// The handlers hold a bare pointer to this object, so they must go before it does, while the view
// still exists.
PageRecovery::~PageRecovery() { g_signal_handlers_disconnect_by_data(view_, this); }

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  // A limit left running would end the replacement process.
  recovery->hang_.reset();
  // The reason alone is not enough: on_hang_limit ends the process through the same call, and that
  // end must reload.
  if (recovery->released_ && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    g_message("the page's web process was let go while the window is hidden");
    return;
  }
  // Ended otherwise after all: recovered as any other end.
  recovery->released_ = false;
  const std::chrono::milliseconds delay = recovery->backoff_.next_delay(ReloadBackoff::Clock::now());
  g_warning("the page's web process %s; reloading the page in %lld ms", termination_reason(reason),
            static_cast<long long>(delay.count()));
  // A later end replaces a reload still waiting.
  recovery->pending_ = attach_timeout(delay, &PageRecovery::on_reload, recovery);
}

void PageRecovery::release() {
  // A reload still waiting would bring the page straight back.
  pending_.reset();
  hang_.reset();
  // Set before the process is ended, so that on_terminated finds it.
  released_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void PageRecovery::reload_now() {
  // Cleared before loading, so a later end is recovered as a crash.
  if (std::exchange(released_, false)) {
    g_message("loading the page again: it was asked for");
    reload_();
    return;
  }
  // With no reload waiting, a repeated request leaves the page alone.
  if (!pending_) return;
  g_message("reloading the page now: it was asked for");
  pending_.reset();
  reload_();
}

gboolean PageRecovery::on_reload(gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  // The source is finished either way: release our handle without destroying it twice.
  g_source_unref(recovery->pending_.release());
  recovery->reload_();
  return G_SOURCE_REMOVE;
}

void PageRecovery::on_responsiveness(GObject*, GParamSpec*, gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  if (webkit_web_view_get_is_web_process_responsive(recovery->view_)) {
    if (!recovery->hang_) return;
    // Answered again in time: it was busy, not hung.
    recovery->hang_.reset();
    g_message("the page's web process answers again");
  } else if (!recovery->hang_) {
    // Reached only while no limit runs, so a repeated notice does not push the deadline back.
    g_message("the page's web process is not answering; ending it if it still does not in %lld ms",
              static_cast<long long>(recovery->hang_limit_.count()));
    recovery->hang_ = attach_timeout(recovery->hang_limit_, &PageRecovery::on_hang_limit, recovery);
  }
}

gboolean PageRecovery::on_hang_limit(gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  // The handle is given up before the process is ended, because on_terminated resets `hang_` and
  // must find it empty.
  g_source_unref(recovery->hang_.release());
  g_warning("the page's web process stopped answering for %lld ms; ending it",
            static_cast<long long>(recovery->hang_limit_.count()));
  // Reported as "web-process-terminated", which reloads the page.
  webkit_web_view_terminate_web_process(recovery->view_);
  return G_SOURCE_REMOVE;
}

}  // namespace okaylight
