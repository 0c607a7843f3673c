#pragma once

#include <glib.h>

#include "permissions.hpp"

namespace okaylight {

// The main thread is whichever thread runs the given GLib main context
// (the global default one unless told otherwise). A caller that owns the
// context, or can take it because no loop runs it, runs the task in place;
// any other caller queues it to the running loop.
class GlibMainThread final : public MainThread {
 public:
  explicit GlibMainThread(GMainContext* context = nullptr);
  ~GlibMainThread() override;
  GlibMainThread(const GlibMainThread&) = delete;
  GlibMainThread& operator=(const GlibMainThread&) = delete;

  Status run(std::function<void()> task) override;

 private:
  GMainContext* context_;
};

}  // namespace okaylight
