#pragma once

#include <gio/gio.h>

namespace okaylight {

// Questions to the message bus itself. Each waits at most a second and
// answers no when the bus does not answer.

// Whether someone owns `name` on the bus now.
bool bus_name_has_owner(GDBusConnection* bus, const char* name);
// Whether the bus would start a service for `name` on first use.
bool bus_name_activatable(GDBusConnection* bus, const char* name);

}  // namespace okaylight
