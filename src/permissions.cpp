#include "permissions.hpp"

#include <future>
#include <memory>
#include <utility>

namespace okaylight {

namespace {

constexpr const char* kPrivacyAddressPrefix = "x-apple.systempreferences:com.apple.preference.security?";

// Runs on the main thread.
Status open_here(UrlSystem& system, const std::string& address) {
  if (const std::size_t nul = address.find('\0'); nul != std::string::npos) {
    return failure("nul byte found in provided data at position: " + std::to_string(nul));
  }
  if (!system.make_url(address)) return failure("Invalid URL");
  return system.open(address);
}

}  // namespace

std::string privacy_settings_address(const std::string& pane) {
  const char* anchor = pane == "camera"       ? "Privacy_Camera"
                       : pane == "microphone" ? "Privacy_Microphone"
                                              : "Privacy";
  return std::string(kPrivacyAddressPrefix) + anchor;
}

Status open_url(MainThread& main_thread, UrlSystem& system, const std::string& address) {
  if (address.empty()) return failure("No URL to open");

  // The task alone holds the sending end: dropped unrun, it closes the
  // channel and the wait below ends instead of hanging.
  auto sender = std::make_shared<std::promise<Status>>();
  std::future<Status> outcome = sender->get_future();
  Status handed = main_thread.run([sender = std::move(sender), address, &system]() {
    try {
      sender->set_value(open_here(system, address));
    } catch (...) {
      // Nothing is sent; the waiting command reads a closed channel.
    }
  });
  if (!handed) return handed;
  try {
    return outcome.get();
  } catch (const std::future_error&) {
    return failure("receiving on a closed channel");
  }
}

Status open_privacy_settings(MainThread& main_thread, UrlSystem& system, const std::string& pane) {
  return open_url(main_thread, system, privacy_settings_address(pane));
}

Status open_external_url(MainThread& main_thread, UrlSystem& system, const std::string& address) {
  return open_url(main_thread, system, address);
}

}  // namespace okaylight
