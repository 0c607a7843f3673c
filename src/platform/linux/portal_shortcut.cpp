/*
 * Binds one global shortcut through the desktop portal over the session bus. Binding takes two
 * portal requests, one to create a session and one to attach the shortcut to it; each returns at
 * once and delivers its real outcome later in a Response signal, which request() waits for. The
 * session handle and the two signal subscriptions are the state that bind() sets up and unbind()
 * takes down. bind() starts by unbinding, so an object has at most one shortcut at a time.
 */
#include "platform/linux/portal_shortcut.hpp"

#include <optional>

namespace okaylight {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "preflight";
// The desktop may show the user a dialog before it answers.
constexpr guint kAnswerTimeoutSeconds = 120;

// "CTRL+SHIFT+g": the trigger notation the freedesktop shortcuts format uses.
std::string trigger_of(const Accelerator& accelerator) {
  std::string trigger;
  if (accelerator.modifiers & kModControl) trigger += "CTRL+";
  if (accelerator.modifiers & kModAlt) trigger += "ALT+";
  if (accelerator.modifiers & kModShift) trigger += "SHIFT+";
  if (accelerator.modifiers & kModSuper) trigger += "LOGO+";
  return trigger + accelerator.keysym;
}

// The path where the portal answers a request made with `token`.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // A unique name of ":1.42" and the token "okaylight2" give
  // /org/freedesktop/portal/desktop/request/1_42/okaylight2.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;  // without the ':'
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Each request needs its own token, since the token decides the path its Response is awaited on.
// The counter has no lock, so calls must not overlap between threads.
std::string next_token() {
  static unsigned counter = 0;
  return "okaylight" + std::to_string(++counter);
}

// An empty code means no Response has come yet, which keeps silence apart from code 0, success.
struct Answer {
  std::optional<guint32> code;
  GVariantPtr results;
};

}  // namespace

PortalShortcut::PortalShortcut(GObjectPtr<GDBusConnection> bus, Handler handler)
    : bus_(std::move(bus)), handler_(std::move(handler)) {}

std::unique_ptr<PortalShortcut> PortalShortcut::open(Handler handler) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return nullptr;
  // Reading the interface's version property serves as the probe: an error or no reply within 5
  // seconds means no shortcut support. The number itself is not looked at.
  GVariantPtr version(g_dbus_connection_call_sync(
      bus.get(), kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcuts, "version"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  if (!version) return nullptr;
  return std::unique_ptr<PortalShortcut>(new PortalShortcut(std::move(bus), std::move(handler)));
}

PortalShortcut::~PortalShortcut() { unbind(); }

// Calls a portal method and waits for its Response on a private main
// context, so nothing else of the application runs meanwhile.
Result<GVariantPtr> PortalShortcut::request(const char* method, GVariant* parameters, const std::string& token) {
  GMainContext* context = g_main_context_new();
  // GDBus delivers a signal to the context that was the thread's default at subscription time, so
  // this push has to come before the subscribe.
  g_main_context_push_thread_default(context);
  Answer answer;
  // Subscribing before the method call means a Response sent right after the reply is not missed.
  // The path can be known this early because it is built from the token.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortal, "org.freedesktop.portal.Request", "Response", request_path(bus_.get(), token).c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        guint32 code = 0;
        GVariant* results = nullptr;
        // The @ form hands over a new reference to the dictionary, which the answer then owns and
        // releases.
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        answer->code = code;
        answer->results.reset(results);
      },
      &answer, nullptr);
  GError* raw = nullptr;
  // The call takes over the floating parameters. Its reply only says that the request was
  // accepted; on an error there is no handle and the wait below is skipped.
  GVariantPtr handle(g_dbus_connection_call_sync(bus_.get(), kPortal, kPortalPath, kShortcuts, method, parameters,
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
  GErrorPtr error(raw);
  bool timed_out = false;
  GSourcePtr timeout(g_timeout_source_new_seconds(kAnswerTimeoutSeconds));
  g_source_set_callback(
      timeout.get(),
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  // Attached to the private context, the timeout also wakes the blocking iteration when no signal
  // comes.
  g_source_attach(timeout.get(), context);
  while (handle && !answer.code && !timed_out) g_main_context_iteration(context, TRUE);
  timeout.reset();
  // The callback writes into the local answer, so the subscription must end before this function
  // returns.
  g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  if (!handle) return failure(std::string("the desktop portal refused: ") + error_message(error));
  if (!answer.code) return failure("the desktop portal did not answer");
  // Response code 1 means the user cancelled; other nonzero codes mean the request ended in some
  // other way.
  if (*answer.code == 1) return failure("the shortcut was not confirmed");
  if (*answer.code != 0) return failure("the desktop could not bind it");
  return std::move(answer.results);
}

// Replaces the current shortcut and blocks while the desktop answers, up to 120 seconds for each
// of the two requests after its call returns. The old shortcut is released first, so a failure
// leaves none bound rather than the former one.
Status PortalShortcut::bind(const Accelerator& accelerator) {
  unbind();
  const std::string session_token = next_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string create_token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(create_token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
  auto created = request("CreateSession", g_variant_new("(a{sv})", &options), create_token);
  if (!created) return failure(created.error());
  const gchar* session = nullptr;
  if (!g_variant_lookup(created.value().get(), "session_handle", "&s", &session))
    return failure("the desktop portal opened no session");
  // The lookup only borrowed the text from the reply, so it is copied here to outlive it.
  session_ = session;

  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string("Show Okaylight and run a preflight"));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(trigger_of(accelerator).c_str()));
  g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
  // Building the CreateSession parameters used up this builder, so it must be initialised again
  // before new entries go in.
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string bind_token = next_token();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(bind_token.c_str()));
  auto bound = request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options),
                       bind_token);
  // The session already exists at this point and has to be closed when the shortcut could not be
  // attached to it.
  if (!bound) {
    unbind();
    return failure(bound.error());
  }

  // Both subscriptions share this callback: the signal name "Activated" becomes true, the other
  // one false. It holds a plain pointer to the object, which is why the destructor unbinds.
  const auto on_signal = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                             GVariant*, gpointer self) {
    static_cast<PortalShortcut*>(self)->handler_(g_strcmp0(signal, "Activated") == 0);
  };
  for (auto [name, id] : {std::pair{"Activated", &activated_}, std::pair{"Deactivated", &deactivated_}})
    *id = g_dbus_connection_signal_subscribe(bus_.get(), kPortal, kShortcuts, name, kPortalPath, session_.c_str(),
                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  return success();
}

// Can be called at any time, also twice: an id of 0 stands for no subscription and an empty
// session_ for no session. The result of Close is ignored, and the session is forgotten either
// way.
void PortalShortcut::unbind() {
  for (guint* id : {&activated_, &deactivated_}) {
    if (*id != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), *id);
    *id = 0;
  }
  if (session_.empty()) return;
  GVariantPtr closed(g_dbus_connection_call_sync(bus_.get(), kPortal, session_.c_str(),
                                                 "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  session_.clear();
}

}  // namespace okaylight
