#pragma once

#include <functional>

#include "result.hpp"
#include "shell/embedded_page.hpp"
#include "shell/main_window.hpp"
#include "shell/options.hpp"
#include "shell/page_view.hpp"

namespace okaylight {

// Everything the shell needs before its event loop starts: the window's
// configuration and the page files expanded from the binary.
struct AppContext {
  WindowConfig window;
  PageFiles page;
  PageViewOptions page_view;
};

Result<AppContext> build_app_context(const Options& options);

// Runs `work` on a new thread with an 8 MiB stack and waits for it. Fails
// only when the thread cannot be created, with the system's reason.
Status run_on_large_stack(const std::function<void()>& work);

}  // namespace okaylight
