#pragma once

#include <functional>
#include <string>

#include "base/json.hpp"
#include "base/page_keepsake.hpp"
#include "base/result.hpp"
#include "base/window_control.hpp"
#include "calendar/call_watch.hpp"
#include "quiet/quiet_desktop.hpp"
#include "shortcut/shortcut.hpp"
#include "store/store_registry.hpp"
#include "tray/tray.hpp"

namespace okaylight {

// Sends the answer to one call of the page: exactly once, at once or later
// from the main loop.
using Reply = std::function<void(Result<Json>)>;

// What the bodies of the page's calls act on: the parts of the running
// program that hold state. Questions to the system need none of them.
struct CallTargets {
  WindowControl& window;
  StoreRegistry& stores;
  tray::Tray& tray;
  // Null until the setup step has made it.
  GlobalShortcuts* shortcuts;
  // Tell the shell the page listens to events, and that it works.
  std::function<void()> page_ready;
  std::function<void()> page_settled;
  // Pausing media, holding notifications, muting other apps; null where
  // the program runs without (tests).
  quiet::QuietDesktop* quiet = nullptr;
  // The calls in the user's calendars; null until the setup step made it.
  calendar::CallWatch* calls = nullptr;
  // What the page keeps across the end of its web process; null where the
  // program runs without (tests).
  PageKeepsake* keepsake = nullptr;
};

// Reads the JSON text of one call from the page (nullptr when the page's
// value had no JSON form). Refused as "malformed call", with the reason when
// the text is JSON nested deeper than kMaxJsonDepth.
Result<Json> decode_page_call(const char* text);

// Answers one call from the page, {cmd, args}, through `reply`, at once or
// later for a call that waits on the desktop. `cmd` names a row of the call
// table (page_calls.cpp), exactly, case-sensitive; any other name is refused
// as unknown. The arguments are decoded before the body runs: a missing or
// ill-typed one refuses the call with a text naming the call and the
// argument. A rejection text shows a NUL character that it quotes as
// \u0000: the text travels to the page as a C string and must not end early.
void answer_page_call(CallTargets& targets, const Json& message, const Reply& reply);

}  // namespace okaylight
