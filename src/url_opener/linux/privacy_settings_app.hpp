#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace okaylight {

enum class PrivacySection { Camera, Microphone, Privacy };

// What can open a privacy section on the running desktop.
struct DesktopFacts {
  // XDG_CURRENT_DESKTOP's names, in order ("ubuntu", "GNOME"); may be empty.
  std::vector<std::string> desktops;
  std::function<bool(const std::string& program)> installed;
  // Whether GNOME Settings has the panel ("camera", "privacy"...).
  std::function<bool(const std::string& panel)> gnome_panel;
};

// The command (program and fixed arguments) that opens the section where
// the desktop keeps it: GNOME Settings' panels; on KDE Plasma, Xfce and
// others the sound settings for the microphone. Where the desktop has no
// such place, the error tells the user what to do instead.
Result<std::vector<std::string>> privacy_settings_command(PrivacySection section, const DesktopFacts& facts);

// Opens the section in the running desktop's settings program, started
// with fixed arguments and no shell; the error says what to do where the
// desktop has no such place.
Status open_privacy_settings_app(PrivacySection section);

}  // namespace okaylight
