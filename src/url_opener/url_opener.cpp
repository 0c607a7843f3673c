#include "url_opener/url_opener.hpp"

#include <algorithm>
#include <cctype>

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

namespace {

Status open_url_checks(UrlSystem& system, const std::string& address) {
  if (address.empty()) return failure("No URL to open");
  if (const std::size_t nul = address.find('\0'); nul != std::string::npos) {
    return failure("nul byte found in provided data at position: " + std::to_string(nul));
  }
  if (!system.make_url(address)) return failure("Invalid URL");
  return success();
}

// The scheme of an address, in lower case; empty without one.
std::string address_scheme(const std::string& address) {
  const std::size_t colon = address.find(':');
  std::string scheme = colon == std::string::npos ? std::string() : address.substr(0, colon);
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

Status open_url(UrlSystem& system, const std::string& address) {
  if (Status checked = open_url_checks(system, address); !checked) return checked;
  return system.open(address);
}

Status open_privacy_settings(UrlSystem& system, const std::string& pane) {
  return open_url(system, privacy_settings_address(pane));
}

Status open_external_url(UrlSystem& system, const std::string& address) {
  // The page opens web links only; anything else it asks for (a local file,
  // script, another program's scheme) would reach further than the page may.
  if (Status checked = open_url_checks(system, address); !checked) return checked;
  if (const std::string scheme = address_scheme(address); scheme != "https")
    return failure("Refusing to open a " + scheme + ": address; only https links are opened");
  return system.open(address);
}

}  // namespace okaylight
