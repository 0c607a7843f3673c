#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "network/network.hpp"

namespace okaylight {

// Sends the answer to one call of the page: exactly once, at once or later
// from the main loop.
using Reply = std::function<void(Result<Json>)>;

// The bodies of the page's eight commands. A body that is not set (its
// module is not part of this build) makes its command unknown, exactly as
// a name outside the eight: the call is declined, never answered by a stub.
struct CommandBodies {
  std::function<Status(const std::string& state)> set_tray_state;
  // Answers through `done`, at once or later: the desktop may ask the user
  // before it grants a shortcut.
  std::function<void(const std::optional<std::string>& accelerator, std::function<void(Status)> done)>
      set_global_shortcut;
  std::function<bool()> camera_in_use;
  std::function<NetInterface()> active_network;
  std::function<bool()> autostart_enabled;
  std::function<Status(bool enabled)> set_autostart;
  std::function<Status(const std::string& pane)> open_privacy_settings;
  std::function<Status(const std::string& url)> open_external_url;
};

// Dispatches one call: false when the name is not one of the eight (exact,
// case-sensitive) or its body is not set; otherwise `reply` receives the
// answer (null, a boolean or {kind, label}) or the rejection text.
// Arguments are decoded before the body runs; a missing or ill-typed one
// rejects the call with a text naming the command and the argument.
bool dispatch_command(const CommandBodies& bodies, std::string_view name, const Json& args,
                      const Reply& reply);

}  // namespace okaylight
