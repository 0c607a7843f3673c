#pragma once

#include <array>
#include <functional>

#include <glib.h>

namespace okaylight {

// SIGTERM (a polite stop from the system), SIGINT and SIGHUP (the terminal
// it was started from closing), caught from the first moment of the
// program: a stop that comes before the event loop runs is answered once
// it does, so the program always ends through its orderly quit (pending
// settings written, the desktop's quiet changes undone, WebKit's helpers
// ended) and never by the signal itself.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // What a stop does, from now on; at once if one came already.
  void on_stop(std::function<void()> stop);

 private:
  static gboolean on_signal(gpointer self);

  std::array<guint, 3> sources_{};
  std::function<void()> stop_;
  bool stopped_ = false;
};

}  // namespace okaylight
