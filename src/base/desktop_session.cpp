/*
 * Tells a Wayland session by two environment values, either of which suffices; an empty display
 * name counts as unset.
 */
#include "base/desktop_session.hpp"

#include <string_view>

#include <glib.h>

namespace okaylight {

bool is_wayland_session(const char* wayland_display, const char* session_type) {
  return (wayland_display && *wayland_display) ||
         (session_type && std::string_view(session_type) == "wayland");
}

bool in_wayland_session() {
  return is_wayland_session(g_getenv("WAYLAND_DISPLAY"), g_getenv("XDG_SESSION_TYPE"));
}

}  // namespace okaylight
