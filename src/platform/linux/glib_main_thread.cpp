#include "platform/linux/glib_main_thread.hpp"

#include <memory>
#include <utility>

namespace okaylight {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  Task& task = *static_cast<Task*>(data);
  try {
    task();
  } catch (...) {
    // Never across the main loop; the task reports its own outcome.
  }
  return G_SOURCE_REMOVE;
}

// Runs after the task ran, or when its source is destroyed unrun.
void free_task(gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); }

}  // namespace

GlibMainThread::GlibMainThread(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

GlibMainThread::~GlibMainThread() { g_main_context_unref(context_); }

Status GlibMainThread::run(std::function<void()> task) {
  auto owned = std::make_unique<Task>(std::move(task));
  g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, run_task, owned.release(), free_task);
  return success();
}

}  // namespace okaylight
