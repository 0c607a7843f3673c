#pragma once

#include <functional>

#include "result.hpp"
#include "shell/main_window.hpp"
#include "shell/options.hpp"
#include "shell/page_view.hpp"

namespace okaylight {

// Everything the shell needs before its event loop starts: the window's
// and the web view's configuration.
struct AppContext {
  WindowConfig window;
  PageViewOptions page_view;
};

Result<AppContext> build_app_context(const Options& options);

// Runs `work` on a new thread with an 8 MiB stack and waits for it. Fails
// only when the thread cannot be created, with the system's reason.
Status run_on_large_stack(const std::function<void()>& work);

}  // namespace okaylight
