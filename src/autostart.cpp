/*
 * Reads and changes the login item through a service object fetched anew on each call, so no state
 * is kept here.
 */
#include "autostart.hpp"

namespace okaylight::autostart {

bool enabled(LoginItemSystem& system) {
  const std::unique_ptr<LoginService> service = system.main_service();
  // An item awaiting approval reads as false, as does a missing service.
  return service && service->status() == ServiceStatus::enabled;
}

Status set(LoginItemSystem& system, bool enabled) {
  const std::unique_ptr<LoginService> service = system.main_service();
  if (!service) return failure("Login items are unavailable on this system");
  const bool changed = enabled ? service->register_item() : service->unregister_item();
  if (!changed) return failure("Could not change the login item");
  return success();
}

}  // namespace okaylight::autostart
