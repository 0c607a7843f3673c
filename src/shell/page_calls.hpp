#pragma once

#include <functional>
#include <string>

#include "base/window_control.hpp"
#include "commands/dispatcher.hpp"
#include "store/store_registry.hpp"

namespace okaylight {

// Everything a call from the page can reach.
struct PageFacilities {
  const CommandBodies& commands;
  WindowControl& window;
  StoreRegistry& stores;
  // Delivers an event to the page's listeners.
  std::function<void(const std::string& event, const Json& payload)> emit;
};

// Reads the JSON text of one call from the page (nullptr when the page's
// value had no JSON form). Refused as "malformed call", with the reason when
// the text is JSON nested deeper than kMaxJsonDepth.
Result<Json> decode_page_call(const char* text);

// Answers one call from the page, {cmd, args}, through `reply`: one of the
// product's commands (at once, or later for a command that waits on the
// desktop), or a granted shell facility (`window:*`, `store:*`,
// `event:emit`). Any other name is refused as unknown. A rejection text
// shows a NUL character that it quotes as \u0000: the text travels to the
// page as a C string and must not end early.
void answer_page_call(PageFacilities& facilities, const Json& message, const Reply& reply);

}  // namespace okaylight
