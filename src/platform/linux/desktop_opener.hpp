#pragma once

#include <string>

#include "permissions.hpp"

namespace okaylight {

// Opens addresses on a Linux desktop. A URL is accepted when GLib can parse
// it as an absolute URI. Most addresses go to the desktop's default handler
// for their scheme; two kinds do not:
// - the privacy settings address (scheme x-apple.systempreferences) opens
//   the desktop's own privacy settings: GNOME Settings' camera, microphone
//   or privacy panel, started with fixed arguments;
// - a file: URL naming a local program (an executable file or a desktop
//   entry) is refused, since its default handler would run it.
class DesktopUrlSystem final : public UrlSystem {
 public:
  bool make_url(const std::string& text) override;
  Status open(const std::string& url) override;
};

}  // namespace okaylight
