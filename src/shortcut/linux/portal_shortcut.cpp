/*
 * Binds one global shortcut through the desktop portal in a chain of D-Bus requests. `bind` closes
 * any earlier session and sends CreateSession; its Response leads to `on_session`, which
 * subscribes to the key signals and sends BindShortcuts, whose Response settles the caller's
 * `done`. At most one `Request` is pending, held by `waiting_`, and dropping it abandons the
 * chain. Key signals then reach `on_activation`, which passes on those of our own session, until
 * `unbind` ends the subscriptions and closes the session.
 */
#include "shortcut/linux/portal_shortcut.hpp"

#include <utility>

#include "shortcut/shortcut.hpp"

namespace okaylight {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "preflight";

// "CTRL+SHIFT+g": the trigger notation the freedesktop shortcuts format uses.
std::string trigger_of(const Accelerator& accelerator) {
  // Uses the keysym, not the canonical name: Super with PageUp becomes "LOGO+Prior".
  std::string trigger;
  if (accelerator.modifiers & kModControl) trigger += "CTRL+";
  if (accelerator.modifiers & kModAlt) trigger += "ALT+";
  if (accelerator.modifiers & kModShift) trigger += "SHIFT+";
  if (accelerator.modifiers & kModSuper) trigger += "LOGO+";
  return trigger + accelerator.keysym;
}

// The path where the portal answers a request made with `token`.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // The portal derives the path from the caller's bus name, so it can be worked out before the
  // call: ":1.42" with token "okaylight1" ends in "/request/1_42/okaylight1".
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Each token is new within the process, so a late Response to an earlier request comes at a
// different path and cannot be taken for the current one.
std::string next_token() {
  static unsigned counter = 0;
  return "okaylight" + std::to_string(++counter);
}

// No portal on the bus, or one without global shortcuts.
bool portal_missing(const GError* error) {
  // Other errors, such as a timeout, do not match and are reported as a refusal by the portal.
  for (const GDBusError code :
       {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_UNKNOWN_METHOD,
        G_DBUS_ERROR_UNKNOWN_INTERFACE, G_DBUS_ERROR_UNKNOWN_OBJECT})
    if (g_error_matches(error, G_DBUS_ERROR, code)) return true;
  return false;
}

// An absent handle or one of another type gives an empty string, which `on_session` treats as
// failure. The text is copied before the variant is released.
std::string session_of(GVariant* results) {
  GVariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
  // A text in the documented form, an object path in early versions.
  if (!handle || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
    return {};
  return g_variant_get_string(handle.get(), nullptr);
}

}  // namespace

// One portal request: the method call and the Response signal that
// answers it. Destroying it cancels the call and ends the subscription, so
// nothing of it runs afterwards.
struct PortalShortcut::Request {
  Request(PortalShortcut& owner, Then then) : owner(owner), then(std::move(then)) {}
  ~Request() {
    g_cancellable_cancel(cancellable.get());
    listen(nullptr);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Ends the previous subscription first, so a request listens at one path at a time; a null path
  // just stops listening.
  void listen(const char* path) {
    if (response != 0) g_dbus_connection_signal_unsubscribe(owner.bus_.get(), response);
    response = 0;
    if (!path) return;
    listening_at = path;
    response = g_dbus_connection_signal_subscribe(owner.bus_.get(), kPortal, "org.freedesktop.portal.Request",
                                                  "Response", path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  on_response, this, nullptr);
  }

  // Hands the outcome on; the request is finished and gone afterwards.
  static void finish(Request& request, Result<GVariant*> outcome) {
    // Clears `waiting_` before the callback, because the callback may start the next request and
    // store it there. The local pointer keeps this request alive until the function returns.
    std::shared_ptr<Request> finished = std::exchange(request.owner.waiting_, nullptr);
    // Moved to a local so that the running callback does not depend on the request's lifetime.
    Then then = std::move(request.then);
    if (then) then(std::move(outcome));
  }

  static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer self) {
    guint32 code = 0;
    GVariant* raw = nullptr;
    // The "@" format hands out a new reference to the dictionary, which `results` then owns.
    g_variant_get(parameters, "(u@a{sv})", &code, &raw);
    GVariantPtr results(raw);
    auto& request = *static_cast<Request*>(self);
    // The dictionary is only lent to the callback and is released on return; whatever is needed
    // later must be copied, as `session_of` does.
    if (code == 0) return finish(request, results.get());
    finish(request, failure(code == 1 ? "the shortcut was not confirmed" : "the desktop could not bind it"));
  }

  static void on_called(GObject* bus, GAsyncResult* result, gpointer data) {
    // Takes back the heap-allocated weak pointer released in `request`. This callback also runs
    // after a cancellation, so it is freed on that path too.
    std::unique_ptr<std::weak_ptr<Request>> weak(static_cast<std::weak_ptr<Request>*>(data));
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
    GErrorPtr error(raw);
    // Also empty when the Response was handled before this reply, since `finish` has then let the
    // request go.
    const std::shared_ptr<Request> request = weak->lock();
    if (!request) return;  // abandoned: unbound or replaced meanwhile
    if (!reply) {
      if (portal_missing(error.get())) return finish(*request, failure(kShortcutsUnavailable));
      return finish(*request, failure(std::string("the desktop portal refused: ") + error_message(error)));
    }
    // Portals before version 0.9 answer at a path of their own choosing.
    const gchar* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);
    // Usually the predicted path matches and the subscription made before the call stays in place.
    if (request->listening_at != handle) request->listen(handle);
  }

  PortalShortcut& owner;
  Then then;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  guint response = 0;
  std::string listening_at;
};

PortalShortcut::PortalShortcut(GObjectPtr<GDBusConnection> bus, Handler handler)
    : bus_(std::move(bus)), handler_(std::move(handler)) {}

// The signal subscriptions hold a bare `this`, so they must end before the object does.
PortalShortcut::~PortalShortcut() { unbind(); }

// Calls a portal method; `then` gets the results of its Response.
void PortalShortcut::request(const char* method, GVariant* parameters, const std::string& token, Then then) {
  auto pending = std::make_shared<Request>(*this, std::move(then));
  // Listening before the call: the answer may come right after it.
  pending->listen(request_path(bus_.get(), token).c_str());
  // The only lasting owner: the pending call holds just a weak pointer, so resetting this member
  // destroys the request even while the call is in flight.
  waiting_ = pending;
  // The default timeout (-1) covers only the method reply that carries the request handle. The
  // Response may take longer, for example while a dialog is open.
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kShortcuts, method, parameters,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, pending->cancellable.get(),
                         Request::on_called, std::make_unique<std::weak_ptr<Request>>(pending).release());
}

void PortalShortcut::bind(const Accelerator& accelerator, Done done) {
  unbind();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The same token must go into the options and to `request`, which works out the path to listen
  // at from it.
  const std::string token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
  // The accelerator is captured by value because the Response arrives after `bind` has returned.
  request("CreateSession", g_variant_new("(a{sv})", &options), token,
          [this, accelerator, done = std::move(done)](const Result<GVariant*>& created) {
            if (!created) return done(failure(created.error()));
            on_session(accelerator, created.value(), done);
          });
}

void PortalShortcut::on_session(const Accelerator& accelerator, GVariant* results, Done done) {
  // Stored before subscribing, since `on_activation` compares each signal with it and `unbind`
  // needs it to close the session.
  session_ = session_of(results);
  if (session_.empty()) return done(failure("the desktop portal opened no session"));

  // Listening before binding, so that no press is lost.
  const auto on_signal = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                             GVariant* parameters, gpointer self) {
    // One callback serves both signals; the signal's name tells a press from a release.
    static_cast<PortalShortcut*>(self)->on_activation(parameters, g_strcmp0(signal, "Activated") == 0);
  };
  for (auto [name, id] : {std::pair{"Activated", &activated_}, std::pair{"Deactivated", &deactivated_}})
    *id = g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kShortcuts, name, kPortalPath, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);

  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string("Show Okaylight and run a preflight"));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(trigger_of(accelerator).c_str()));
  g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options),
          token, [this, done = std::move(done)](const Result<GVariant*>& bound) {
            if (!bound) {
              // Closes the session and both subscriptions before reporting, so a refused bind
              // leaves nothing behind. `finish` has already emptied `waiting_`, so no pending
              // request is lost.
              unbind();
              return done(failure(bound.error()));
            }
            done(success());
          });
}

// Signals of every session of every application on the bus arrive here:
// only ours, for our one shortcut, count.
void PortalShortcut::on_activation(GVariant* parameters, bool pressed) {
  // The type is checked first because `g_variant_get` requires a matching format. The two strings
  // it yields are borrowed from `parameters` and must not be freed.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  if (session_ == session && g_strcmp0(id, kShortcutId) == 0) handler_(pressed);
}

// May be called at any stage and repeatedly: the ids are zeroed and the session cleared, so a
// second call finds nothing to do. The pending request goes first, so its callback cannot carry
// the chain on.
void PortalShortcut::unbind() {
  waiting_.reset();
  for (guint* id : {&activated_, &deactivated_}) {
    if (*id != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), *id);
    *id = 0;
  }
  if (session_.empty()) return;
  // Nobody waits for the answer.
  g_dbus_connection_call(bus_.get(), kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  session_.clear();
}

}  // namespace okaylight
