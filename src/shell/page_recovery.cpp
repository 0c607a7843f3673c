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

std::chrono::milliseconds ReloadBackoff::next_delay(Clock::time_point now) {
  const bool stable = !last_reload_ || now - *last_reload_ >= kStablePeriod;
  delay_ = stable ? kFirstDelay : std::min(delay_ * 2, kLongestDelay);
  last_reload_ = now + delay_;
  return delay_;
}

PageRecovery::PageRecovery(WebKitWebView* view, std::function<void()> reload)
    : view_(view), reload_(std::move(reload)) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

PageRecovery::~PageRecovery() { g_signal_handlers_disconnect_by_data(view_, this); }

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  const std::chrono::milliseconds delay = recovery->backoff_.next_delay(ReloadBackoff::Clock::now());
  g_warning("the page's web process %s; reloading the page in %lld ms", termination_reason(reason),
            static_cast<long long>(delay.count()));
  GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(source, &PageRecovery::on_reload, recovery, nullptr);
  g_source_attach(source, nullptr);
  // A later end replaces a reload still waiting.
  recovery->pending_.reset(source);
}

gboolean PageRecovery::on_reload(gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  // The source is finished either way: release our handle without destroying it twice.
  g_source_unref(recovery->pending_.release());
  recovery->reload_();
  return G_SOURCE_REMOVE;
}

}  // namespace okaylight
