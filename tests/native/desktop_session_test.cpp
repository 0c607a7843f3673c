/*
 * Checks that a session counts as Wayland when the display variable is non-empty or the session
 * type is "wayland", even if the other variable disagrees.
 */
#include "base/desktop_session.hpp"

#include <gtest/gtest.h>

#include <string>

namespace okaylight {
namespace {

TEST(DesktopSession, AWaylandSessionIsToldByEitherVariableAlsoWhenGtkRunsOnXWayland) {
  struct Case {
    const char* wayland_display;
    const char* session_type;
    bool wayland;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},    {"", "x11", false},         {nullptr, "tty", false},
      {"wayland-0", nullptr, true}, {nullptr, "wayland", true}, {"wayland-1", "x11", true},
  };
  for (const Case& c : cases) {
    // A null pointer, meaning unset, cannot be made into a string.
    SCOPED_TRACE(std::string(c.wayland_display ? c.wayland_display : "(unset)") + " / " +
                 (c.session_type ? c.session_type : "(unset)"));
    EXPECT_EQ(is_wayland_session(c.wayland_display, c.session_type), c.wayland);
  }
}

}  // namespace
}  // namespace okaylight
