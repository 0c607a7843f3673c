// A minimal StatusNotifierWatcher for integration tests: owns the watcher's
// name on the session bus, accepts item registrations, and prints one line
// "registered SERVICE" per registration to standard output.
#include <cstdio>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)xml";

// Holds entries in order of registration; a service that registers twice appears twice. GDBus runs
// on_call and on_get from the main loop started in main, so the list needs no lock.
std::vector<std::string> g_items;

void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  // RegisterStatusNotifierHost skips this block: it is answered like any other call, but nothing
  // is stored or printed.
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    // The "&" borrows the string from parameters, so service must not be freed; entry takes its
    // own copy.
    g_variant_get(parameters, "(&s)", &service);
    // An object path alone means: the caller's own name at that path.
    const std::string entry = service[0] == '/' ? std::string(sender) + service : std::string(service);
    g_items.push_back(entry);
    std::printf("registered %s\n", entry.c_str());
    // Stdout is block-buffered when it is a pipe, so without the flush a waiting test would not
    // see the line.
    std::fflush(stdout);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", entry.c_str()),
                                  nullptr);
  }
  // A null value sends an empty reply, which fits both methods as neither declares an output. This
  // call also consumes the invocation.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                 gpointer) {
  if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder builder;
    // Giving the type up front makes an empty list a valid "as" value.
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : g_items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }
  // Reported as true without any host having registered.
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  // ProtocolVersion is the one declared property left at this point.
  return g_variant_new_int32(0);
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "sni_watcher: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  // The object is registered before the name is requested, so a client that reacts to the name
  // appearing finds the object already there.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  // The request completes only once the loop runs, so "watching" marks the moment when
  // registrations can arrive. Failing to get the name, or losing it later, ends the process with
  // status 1.
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::printf("watching\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::fprintf(stderr, "sni_watcher: cannot own the watcher name\n");
        std::exit(1);
      },
      nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
