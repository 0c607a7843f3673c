#pragma once

#include <chrono>
#include <optional>

#include "base/result.hpp"
#include "shell/main_window.hpp"
#include "shell/options.hpp"
#include "shell/page_view.hpp"

namespace okaylight {

// Everything the shell needs before its event loop starts: the window's
// and the web view's configuration.
struct AppContext {
  WindowConfig window;
  PageViewOptions page_view;
  // See Options::rest_delay.
  std::optional<std::chrono::milliseconds> rest_delay;
};

Result<AppContext> build_app_context(const Options& options);

}  // namespace okaylight
