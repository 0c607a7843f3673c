#include "url_opener/url_opener.hpp"

namespace okaylight {

namespace {

constexpr const char* kPrivacyAddressPrefix = "x-apple.systempreferences:com.apple.preference.security?";

}  // namespace

std::string privacy_settings_address(const std::string& pane) {
  const char* anchor = pane == "camera"       ? "Privacy_Camera"
                       : pane == "microphone" ? "Privacy_Microphone"
                                              : "Privacy";
  return std::string(kPrivacyAddressPrefix) + anchor;
}

Status open_url(UrlSystem& system, const std::string& address) {
  if (address.empty()) return failure("No URL to open");
  if (const std::size_t nul = address.find('\0'); nul != std::string::npos) {
    return failure("nul byte found in provided data at position: " + std::to_string(nul));
  }
  if (!system.make_url(address)) return failure("Invalid URL");
  return system.open(address);
}

Status open_privacy_settings(UrlSystem& system, const std::string& pane) {
  return open_url(system, privacy_settings_address(pane));
}

Status open_external_url(UrlSystem& system, const std::string& address) { return open_url(system, address); }

}  // namespace okaylight
