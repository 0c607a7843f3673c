#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "base/result.hpp"
#include "remote_actions/remote_actions.hpp"
#include "shell/page_recovery.hpp"
#include "shell/page_rest.hpp"
#include "tray/tray.hpp"

namespace okaylight {

// What the command line asks for.
struct Options {
  bool help = false;
  bool version = false;
  // Print what the system probes answer on this computer and exit.
  bool probe = false;
  // WebKit's mock cameras and microphones, for demonstrations and tests on
  // machines without devices.
  bool mock_media = false;
  // Allow WebKit's WebDriver (WebKitWebDriver) to drive the page.
  bool automation = false;
  // --preflight, --show or --settings: asked of the running copy (or of
  // this one, when none runs).
  std::optional<RemoteAction> action;

  // Limits the integration tests shorten through the environment, read
  // here once: OKAYLIGHT_TRAY_HOST_GRACE_MS,
  // OKAYLIGHT_UNRESPONSIVE_LIMIT_MS and OKAYLIGHT_PAGE_REST_MS.
  unsigned tray_host_grace_ms = tray::kHostGraceMs;
  std::chrono::milliseconds unresponsive_limit = kUnresponsiveLimit;
  // How long the window stays hidden before the page is let go; none under
  // WebDriver unless set (see rest_delay).
  std::optional<std::chrono::milliseconds> rest_delay = kRestDelay;
  // OKAYLIGHT_SOURCE_CENSUS set: SIGUSR2 prints how many main-context
  // sources are attached, for the load benchmark.
  bool source_census = false;
};

// `variable` reads the environment.
Result<Options> parse_options(const std::vector<std::string>& arguments,
                              const std::function<const char*(const char*)>& variable = g_getenv);

std::string usage_text();

}  // namespace okaylight
