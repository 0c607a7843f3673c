#pragma once

#include <functional>
#include <string>

#include "dispatcher.hpp"
#include "shell/store_registry.hpp"
#include "shell/window_control.hpp"

namespace okaylight {

// Everything a call from the page can reach.
struct PageFacilities {
  const CommandBodies& commands;
  WindowControl& window;
  StoreRegistry& stores;
  // Delivers an event to the page's listeners.
  std::function<void(const std::string& event, const Json& payload)> emit;
};

// Answers one call from the page, {cmd, args}, through `reply`: one of the
// product's commands (at once, or later for a command that waits on the
// desktop), or a granted shell facility (`window:*`, `store:*`,
// `event:emit`). Any other name is refused as unknown.
void answer_page_call(PageFacilities& facilities, const Json& message, const Reply& reply);

// Event names are letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(const std::string& name);

}  // namespace okaylight
