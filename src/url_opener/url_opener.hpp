#pragma once

#include <string>

#include "base/result.hpp"

namespace okaylight {

// The system calls that open an address; made on the main thread.
class UrlSystem {
 public:
  virtual ~UrlSystem() = default;
  // Whether the system accepts `text` as a URL.
  virtual bool make_url(const std::string& text) = 0;
  // Opens the URL with the system's handler for it; the failure names why.
  virtual Status open(const std::string& url) = 0;
};

// The privacy settings address for a pane: "camera" and "microphone" name
// their sections, any other text the privacy settings as a whole.
std::string privacy_settings_address(const std::string& pane);

// Opens `address`. Errors, in the order they are checked: "No URL to open",
// "nul byte found in provided data at position: {N}", "Invalid URL", or the
// system's failure to open it.
Status open_url(UrlSystem& system, const std::string& address);

Status open_privacy_settings(UrlSystem& system, const std::string& pane);
// open_url for web links only: after its checks, an address whose scheme is
// not https is refused ("Refusing to open a file: address; only https
// links are opened").
Status open_external_url(UrlSystem& system, const std::string& address);

// The same on this computer's desktop.
Status open_privacy_settings(const std::string& pane);
Status open_external_url(const std::string& address);

}  // namespace okaylight
