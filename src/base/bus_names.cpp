/*
 * Puts a blocking question to the bus daemon and reduces the reply to a bool, so a failed call and
 * an unowned name look alike to the caller.
 */
#include "base/bus_names.hpp"

#include "base/glib_ptr.hpp"

namespace okaylight {

namespace {

constexpr int kTimeoutMs = 1000;

GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, parameters, reply,
                                     G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
}

}  // namespace

bool bus_name_has_owner(GDBusConnection* bus, const char* name) {
  // The bus call consumes the floating tuple from g_variant_new, so only the reply needs an owner.
  GVariantPtr reply(ask_bus(bus, "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)")));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

}  // namespace okaylight
