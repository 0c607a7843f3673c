#pragma once

#include <string>

#include "url_opener/url_opener.hpp"

namespace okaylight {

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
