/*
 * Plays the portal's side of the GlobalShortcuts conversation over its own bus connection. One
 * handler, on_method, serves the portal object and each session object that CreateSession
 * registers; it logs the call in `calls`, replies with a request path and then sends the outcome
 * as a Response signal from that path. The constructor's Answer decides which interface is
 * exported and how BindShortcuts ends. A test calls press with the handle kept in `session` to
 * play the key events.
 */
#include "fake_portal.hpp"

#include <stdexcept>

namespace okaylight::testing {
namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// GDBus checks incoming arguments against these signatures before on_method runs, so the handler
// unpacks them without checks of its own; a change here must be matched there. The Request
// interface is not listed because only its signal is emitted, which needs no registered object.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// ":1.42" → "1_42", as portals spell a sender in their object paths.
std::string path_part(const char* sender) {
  // Skips the leading colon of the unique name, so `sender` must not be null or empty.
  std::string part = sender + 1;
  for (char& c : part)
    if (c == '.') c = '_';
  return part;
}

// Gives an empty string both for a missing key and for a value that is not a string. The looked-up
// text is borrowed from `options`, but the result is a copy that outlives it.
std::string option(GVariant* options, const char* name) {
  const gchar* value = nullptr;
  return g_variant_lookup(options, name, "&s", &value) ? value : "";
}

}  // namespace

FakePortal::FakePortal(const std::string& bus_address, Answer answer) : answer_(answer) {
  // A private connection to the given address rather than GLib's shared session bus. The message
  // bus flag makes it register with the bus daemon and get a unique name, without which it could
  // not own the portal's name.
  bus_.reset(g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!bus_) throw std::runtime_error("the fake portal cannot reach the test bus");
  interfaces_ = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
  // A portal without global shortcuts still answers on its path, with
  // other interfaces.
  const char* exported = answer_ == Answer::Missing ? "org.freedesktop.portal.Settings"
                                                    : "org.freedesktop.portal.GlobalShortcuts";
  // The object is registered before the name is requested, so a client that sees the name appear
  // can call at once. The id is kept for the destructor.
  objects_.push_back(g_dbus_connection_register_object(
      bus_.get(), kPortalPath, g_dbus_node_info_lookup_interface(interfaces_, exported), &vtable, this,
      nullptr, nullptr));
  GVariant* owned = g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!owned) throw std::runtime_error("the fake portal cannot own its name");
  g_variant_unref(owned);
}

FakePortal::~FakePortal() {
  // Each registration carries `this` as its user data, so all of them, the session objects
  // included, are removed while the connection is still there to remove them from.
  for (const guint object : objects_) g_dbus_connection_unregister_object(bus_.get(), object);
  g_dbus_node_info_unref(interfaces_);
  g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

// Broadcasts to every listener on the bus, with a zero timestamp and no options. `in_session` must
// be a valid object path, because it is packed as type "o".
void FakePortal::press(const std::string& in_session, const std::string& id, bool pressed) {
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kPortalPath, "org.freedesktop.portal.GlobalShortcuts",
                                pressed ? "Activated" : "Deactivated",
                                g_variant_new("(ost@a{sv})", in_session.c_str(), id.c_str(), guint64{0},
                                              g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                nullptr);
  // Emitting only queues the signal; the flush blocks until it has been written out.
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

// The answer comes as a signal after the call's reply, as from a desktop.
void FakePortal::respond(const char* sender, const std::string& request, guint32 code, GVariant* results) {
  // Addressed to the caller alone, not broadcast. `results` comes in floating and the "@" format
  // takes it over, so callers do not release it.
  g_dbus_connection_emit_signal(bus_.get(), sender, request.c_str(), "org.freedesktop.portal.Request",
                                "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
}

void FakePortal::on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self) {
  auto& portal = *static_cast<FakePortal*>(self);
  // The path follows from the sender and its token, so a client can subscribe to the Response
  // before it calls. Sender ":1.42" with the token "t1" gets
  // /org/freedesktop/portal/desktop/request/1_42/t1.
  const std::string request_base = std::string(kPortalPath) + "/request/" + path_part(sender) + "/";
  const std::string name = method;
  if (name == "Close") {
    // Close exists only on session objects, so the called path is the session's handle.
    portal.calls.push_back("Close " + std::string(path));
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (name == "CreateSession") {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string request = request_base + option(options, "handle_token");
    portal.session = std::string(kPortalPath) + "/session/" + path_part(sender) + "/" +
                     option(options, "session_handle_token");
    g_variant_unref(options);
    portal.calls.push_back("CreateSession");
    static const GDBusInterfaceVTable session_vtable{on_method, nullptr, nullptr, {}};
    // Registered before the reply goes out, so that a Close sent right after it finds its object.
    portal.objects_.push_back(g_dbus_connection_register_object(
        portal.bus_.get(), portal.session.c_str(),
        g_dbus_node_info_lookup_interface(portal.interfaces_, "org.freedesktop.portal.Session"),
        &session_vtable, &portal, nullptr, nullptr));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // The handle is sent as a string, not as an object path; a lookup for type "o" would not find
    // it.
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(portal.session.c_str()));
    // CreateSession succeeds whatever the Answer; Refuse and Never take effect only in
    // BindShortcuts.
    portal.respond(sender, request, 0, g_variant_builder_end(&results));
    return;
  }
  // BindShortcuts
  const gchar* session = nullptr;
  GVariant* shortcuts = nullptr;
  GVariant* options = nullptr;
  // "&" borrows from `parameters`, while "@" returns a new reference that is released below. The
  // null skips the parent window.
  g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, nullptr, &options);
  std::string call = "BindShortcuts " + std::string(session);
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    // An id "talk" with the trigger "CTRL+t" adds " talk CTRL+t" to the line; without a preferred
    // trigger the entry ends in a space.
    call += " " + std::string(id) + " " + option(properties, "preferred_trigger");
    g_variant_unref(properties);
  }
  portal.calls.push_back(call);
  const std::string request = request_base + option(options, "handle_token");
  g_variant_unref(shortcuts);
  g_variant_unref(options);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  // The caller already has its request handle by now, so it is left waiting for a Response, as
  // with an open dialog.
  if (portal.answer_ == Answer::Never) return;
  portal.respond(sender, request, portal.answer_ == Answer::Grant ? 0 : 1,
                 g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
}

}  // namespace okaylight::testing
