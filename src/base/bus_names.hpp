#pragma once

#include <gio/gio.h>

namespace okaylight {

// A question to the message bus itself. It waits at most a second and
// answers no when the bus does not answer.

// Whether someone owns `name` on the bus now.
bool bus_name_has_owner(GDBusConnection* bus, const char* name);
}  // namespace okaylight
