#include "shell/main_window.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace okaylight {
namespace {

TEST(TilingSession, KnownFromTheCompositorsSocketOrTheDesktopName) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    bool tiling;
  };
  const Case cases[] = {
      {"nothing set", {}, false},
      {"GNOME", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, false},
      {"KDE", {{"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      {"sway by its socket", {{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, true},
      {"Hyprland by its instance", {{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}}, true},
      {"an empty socket variable", {{"SWAYSOCK", ""}}, false},
      {"Hyprland by name, any case", {{"XDG_CURRENT_DESKTOP", "Hyprland"}}, true},
      {"i3 last in a list", {{"XDG_CURRENT_DESKTOP", "X-Generic:i3"}}, true},
      {"a name that only starts like one", {{"XDG_CURRENT_DESKTOP", "i3-like"}}, false},
      {"an empty list entry", {{"XDG_CURRENT_DESKTOP", "::"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto variable = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(tiling_session(variable), c.tiling);
  }
}

}  // namespace
}  // namespace okaylight
