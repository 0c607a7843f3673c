/*
 * Tests three pure helpers of the main window with tables of cases, needing no display: whether
 * the session is a tiling one, the text scale that follows from the font resolution, and a window
 * size grown by a scale within the work area. Environment variables reach the first through a
 * lookup function, so the process's own environment plays no part.
 */
#include "shell/main_window.hpp"
#include "shell/text_scale.hpp"

#include <gtest/gtest.h>

#include <limits>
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
    // Answers like getenv, with null for a variable that is not set. The pointer stays valid
    // because it points into the case's own map.
    const auto variable = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(tiling_session(variable), c.tiling);
  }
}

TEST(TextScale, FromTheScreensFontResolution) {
  struct Case {
    const char* what;
    double dpi;
    double scale;
  };
  // The scale is the resolution divided by 96, held between 0.75 and 3: 120 / 96 = 1.25, while 30
  // / 96 = 0.3125 rises to 0.75. Values that are not positive numbers give 1.
  const Case cases[] = {
      {"unset", -1, 1.0},
      {"zero", 0, 1.0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 1.0},
      {"96 dpi", 96, 1.0},
      {"GNOME's large text", 120, 1.25},
      {"Xft.dpi 144", 144, 1.5},
      {"a stray 30 dpi", 30, 0.75},
      {"a stray 1000 dpi", 1000, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(text_scale_from_dpi(c.dpi), c.scale);
  }
}

TEST(ScaledWithin, GrowsUpToTheWorkArea) {
  struct Case {
    const char* what;
    double scale;
    WindowSize limit;
    int width;
    int height;
  };
  // Width and height are capped separately, so the shape may change: doubled, 420 x 660 becomes
  // 840 x 1320, and a work area 1000 high cuts only the height. A limit of zero means no cap.
  const Case cases[] = {
      {"1x, room to spare", 1.0, {1280, 1024}, 420, 660},
      {"1.5x, rounded", 1.5, {1280, 1024}, 630, 990},
      {"2x, too tall for the work area", 2.0, {1280, 1000}, 840, 1000},
      {"no work area known", 2.0, {0, 0}, 840, 1320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowSize size = scaled_within(WindowSize{420, 660}, c.scale, c.limit);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

}  // namespace
}  // namespace okaylight
