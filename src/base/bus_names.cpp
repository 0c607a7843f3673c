#include "base/bus_names.hpp"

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
  GVariant* reply = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

bool bus_name_activatable(GDBusConnection* bus, const char* name) {
  GVariant* reply = ask_bus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (!reply) return false;
  const gchar** names = nullptr;
  g_variant_get(reply, "(^a&s)", &names);
  const bool found = names && g_strv_contains(names, name);
  g_free(names);
  g_variant_unref(reply);
  return found;
}

}  // namespace okaylight
