/*
 * Turns three signals into main-loop callbacks and remembers a stop that arrives before its
 * handler, so on_stop can replay it.
 */
#include "shell/stop_signals.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace okaylight {

StopSignals::StopSignals()
    : sources_{g_unix_signal_add(SIGTERM, on_signal, this), g_unix_signal_add(SIGINT, on_signal, this),
               g_unix_signal_add(SIGHUP, on_signal, this)} {}

StopSignals::~StopSignals() {
  for (const guint source : sources_) g_source_remove(source);
}

void StopSignals::on_stop(std::function<void()> stop) {
  stop_ = std::move(stop);
  if (stopped_ && stop_) stop_();
}

gboolean StopSignals::on_signal(gpointer self) {
  auto* signals = static_cast<StopSignals*>(self);
  signals->stopped_ = true;
  if (signals->stop_) signals->stop_();
  // Keeps the source attached: a repeated signal runs stop_ again, and the destructor's
  // g_source_remove still finds its id.
  return G_SOURCE_CONTINUE;
}

}  // namespace okaylight
