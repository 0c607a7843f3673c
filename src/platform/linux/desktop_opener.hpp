#pragma once

#include <functional>
#include <string>
#include <vector>

#include "permissions.hpp"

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

// Opens addresses on a Linux desktop. A URL is accepted when GLib can parse
// it as an absolute URI. Most addresses go to the desktop's default handler
// for their scheme; two kinds do not:
// - the privacy settings address (scheme x-apple.systempreferences) opens
//   the desktop's own settings for the section (privacy_settings_command),
//   started with fixed arguments and no shell;
// - a file: URL naming a local program (an executable file or a desktop
//   entry) is refused, since its default handler would run it.
class DesktopUrlSystem final : public UrlSystem {
 public:
  bool make_url(const std::string& text) override;
  Status open(const std::string& url) override;
};

}  // namespace okaylight
