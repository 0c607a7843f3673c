#pragma once

#include <memory>

#include "result.hpp"

namespace okaylight::autostart {

// Where the system stands on the application's login item. Only `enabled`
// means the item starts the application at the next login; one that still
// waits for the user's approval does not.
enum class ServiceStatus {
  not_registered = 0,
  enabled = 1,
  requires_approval = 2,
  not_found = 3,
};

// The application's own login item as the system represents it.
class LoginService {
 public:
  virtual ~LoginService() = default;
  virtual ServiceStatus status() = 0;
  // false when the system refuses the change.
  virtual bool register_item() = 0;
  virtual bool unregister_item() = 0;
};

// The system's login-item facility.
class LoginItemSystem {
 public:
  virtual ~LoginItemSystem() = default;
  // The login item of the running application, fetched afresh; nullptr
  // when the system has none to give.
  virtual std::unique_ptr<LoginService> main_service() = 0;
};

// Whether the login item is in force. Never fails: no item reads as false.
bool enabled(LoginItemSystem& system);

// Registers (true) or removes (false) the login item. Errors: "Login items
// are unavailable on this system", "Could not change the login item".
Status set(LoginItemSystem& system, bool enabled);

// The same, on this computer.
bool enabled();
Status set(bool enabled);

}  // namespace okaylight::autostart
