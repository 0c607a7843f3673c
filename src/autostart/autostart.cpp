/*
 * Reads or changes the login entry through the interface it is given, turning the outcome of a
 * change into a status.
 */
#include "autostart/autostart.hpp"

namespace okaylight::autostart {

bool enabled(LoginEntry& entry) { return entry.in_force(); }

Status set(LoginEntry& entry, bool enabled) {
  switch (enabled ? entry.write() : entry.remove()) {
    case EntryChange::done: return success();
    case EntryChange::refused: return failure("Could not change the login item");
    // Leaves the switch for the failure below.
    case EntryChange::unavailable: break;
  }
  return failure("Login items are unavailable on this system");
}

}  // namespace okaylight::autostart
