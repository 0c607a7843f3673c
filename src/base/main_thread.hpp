#pragma once

#include <glib.h>

namespace okaylight {

// The program has one thread: every entry point (page messages, tray D-Bus
// calls, key events, remote actions, activation) is dispatched by the GLib
// main loop of the default context, so nothing locks. An entry point calls
// this first; a call from anywhere else is a fault worth a g_critical in
// every build, since it would race silently. The check takes the context's
// lock once, which costs nothing at the rate people click and type.
inline void assert_main_thread(const char* entry) {
  if (!g_main_context_is_owner(g_main_context_default())) {
    g_critical("%s ran outside the main loop's thread", entry);
  }
}

}  // namespace okaylight
