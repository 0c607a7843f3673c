#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "remote_actions/remote_actions.hpp"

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
};

Result<Options> parse_options(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace okaylight
