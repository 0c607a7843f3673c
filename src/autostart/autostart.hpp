#pragma once

#include "base/result.hpp"

namespace okaylight::autostart {

// What became of a change to the login entry.
enum class EntryChange {
  done,
  refused,      // the system would not write or remove it
  unavailable,  // the system has no place for the entry, or cannot say what it would start
};

// The application's login entry: what starts it when the user logs in.
class LoginEntry {
 public:
  virtual ~LoginEntry() = default;
  // Whether the entry is there and starts the application at the next
  // login, read afresh; false when it cannot be read.
  virtual bool in_force() = 0;
  // Writes an entry that is in force, replacing whatever was there.
  virtual EntryChange write() = 0;
  // Removes the entry; one that is already gone is removed.
  virtual EntryChange remove() = 0;
};

// Whether the login entry is in force. Never fails.
bool enabled(LoginEntry& entry);

// Writes (true) or removes (false) the login entry. Errors: "Login items
// are unavailable on this system", "Could not change the login item".
Status set(LoginEntry& entry, bool enabled);

// The same, on this computer.
bool enabled();
Status set(bool enabled);

}  // namespace okaylight::autostart
