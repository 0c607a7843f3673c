// A minimal desktop notification service for integration tests: owns
// org.freedesktop.Notifications on the session bus, accepts every
// notification and prints one line "notify SUMMARY<TAB>BODY" per Notify
// call to standard output, after "serving" once the name is owned. With
// NOTIFICATION_SERVER_CHOOSE=ACTION set, it chooses that action of every
// notification that offers it, as a user's click would (ActionInvoked),
// and prints "chose ACTION". Offers Plasma's inhibition too (Inhibit,
// UnInhibit, the property Inhibited), printing "inhibit DESKTOP_ENTRY ->
// COOKIE" and "uninhibit COOKIE". With NOTIFICATION_SERVER_REFUSE set it
// refuses every notification, as GNOME refuses an application it does not
// know, and prints "refused SUMMARY".
#include <cstdio>
#include <cstdlib>

#include <gio/gio.h>

namespace {

// The arguments have no names, so on_call reads them by position: in Notify 3 is the summary, 4
// the body and 5 the actions, and in Inhibit 0 is the desktop entry. Reordering them here breaks
// those reads.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="UnInhibit"><arg type="u" direction="in"/></method>
    <property name="Inhibited" type="b" access="read"/>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

// Notifications and inhibitions draw from the same counter: a Notify, an Inhibit and another
// Notify get 1, 2 and 3. It starts at 1 because 0 is not a valid notification id.
guint32 g_next_id = 1;
// A count rather than a flag, so that inhibitions can overlap: after two Inhibit calls and one
// UnInhibit it is 1, and Inhibited still reads true.
int g_inhibitions = 0;
// Set just before the timer that sends ActionInvoked is started, since that callback captures
// nothing and its one argument carries the signal's contents.
GDBusConnection* g_bus = nullptr;

// Handles every method of the interface. Each path must answer the invocation exactly once,
// because the return calls consume it and a caller without an answer would wait until its timeout.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 3, "&s", &summary);
    // Tested before an id is taken, so a refused notification uses up no number and prints no
    // "notify" line. The variable's presence is enough; its value is not read.
    if (std::getenv("NOTIFICATION_SERVER_REFUSE")) {
      std::printf("refused %s\n", summary);
      std::fflush(stdout);
      g_dbus_method_invocation_return_dbus_error(invocation, "org.gtk.Notifications.InvalidApp",
                                                 "The application is not known");
      return;
    }
    g_variant_get_child(parameters, 4, "&s", &body);
    std::printf("notify %s\t%s\n", summary, body);
    std::fflush(stdout);
    const guint32 id = g_next_id++;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    const char* choose = std::getenv("NOTIFICATION_SERVER_CHOOSE");
    const gchar** actions = nullptr;
    // This format allocates only the array and borrows the strings in it, hence the plain g_free
    // below instead of g_strfreev.
    g_variant_get_child(parameters, 5, "^a&s", &actions);
    // Actions come as a flat list of key and label pairs, so the loop steps by two and compares
    // keys only. With "default", "Open", "later", "Later" and the choice "later", it passes over
    // index 0 and matches at 2.
    for (int i = 0; choose && actions && actions[i] && actions[i + 1]; i += 2) {
      if (g_strcmp0(actions[i], choose) != 0) continue;
      // A moment later, as a person would, once the sender has its id.
      g_bus = g_dbus_method_invocation_get_connection(invocation);
      // The signal's arguments are packed now, with copies of the id and the key. Sinking the
      // floating reference gives the timer one of its own, which emitting does not consume, so the
      // callback releases it.
      g_timeout_add(
          300,
          +[](gpointer chosen) -> gboolean {
            GVariant* signal = static_cast<GVariant*>(chosen);
            g_dbus_connection_emit_signal(g_bus, nullptr, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", "ActionInvoked", signal, nullptr);
            g_variant_unref(signal);
            std::printf("chose %s\n", std::getenv("NOTIFICATION_SERVER_CHOOSE"));
            std::fflush(stdout);
            // Makes the timer fire only once.
            return G_SOURCE_REMOVE;
          },
          g_variant_ref_sink(g_variant_new("(us)", id, choose)));
    }
    g_free(actions);
  } else if (g_strcmp0(method, "Inhibit") == 0) {
    const gchar* entry = nullptr;
    g_variant_get_child(parameters, 0, "&s", &entry);
    ++g_inhibitions;
    // Prints the cookie before the reply below advances the counter: with the counter at 4, the
    // line and the reply both say 4 and the next id is 5.
    std::printf("inhibit %s -> %u\n", entry, g_next_id);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", g_next_id++));
  } else if (g_strcmp0(method, "UnInhibit") == 0) {
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    --g_inhibitions;
    std::printf("uninhibit %u\n", cookie);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* capabilities[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "test", "okaylight", "1", "1.2"));
  } else {
    // CloseNotification ends up here: it is acknowledged, but nothing is printed and no
    // NotificationClosed is sent.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "notification_server: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Inhibited is the only property, so the getter does not look at the name. No change signal goes
  // out, so a client has to read the property again to notice a change.
  static const GDBusInterfaceVTable vtable{
      on_call,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
        return g_variant_new_boolean(g_inhibitions > 0);
      },
      nullptr,
      {}};
  // Comes before the name request, so the object is there for the first caller that finds the
  // name.
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::printf("serving\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar*, gpointer) {
        // Also reached when another notification service already owns the name; the exit status 1
        // then tells the test that this one is not serving.
        std::fprintf(stderr, "notification_server: cannot own the name\n");
        std::exit(1);
      },
      nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The name callbacks and method calls are dispatched from this loop, so "serving" cannot appear
  // before it runs. Nothing here quits it.
  g_main_loop_run(loop);
  return 0;
}
