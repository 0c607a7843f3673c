/*
 * Sends desktop notifications over D-Bus and routes the user's choices back to their handlers. The
 * constructor subscribes to the service's signals and probes it; `notify` sends nothing until that
 * probe has been answered. Each reply brings an id, under which the handler is kept until the
 * service signals that the notification closed. Callbacks hold a plain pointer to the object, so
 * the destructor cancels pending calls and unsubscribes.
 */
#include "notifications/notifications.hpp"

#include <memory>
#include <utility>

#include "base/app_info.hpp"
#include "base/main_thread.hpp"

namespace okaylight {

namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// A notification on its way to the service, until it answers with its id.
struct Sending {
  DesktopNotifications::ActionHandler on_action;
  // Stores the handler under its id. It captures the `DesktopNotifications` object, so it must not
  // run once that is destroyed.
  std::function<void(guint32, DesktopNotifications::ActionHandler)> shown;
  DesktopNotifications::Told told;
};

}  // namespace

DesktopNotifications::DesktopNotifications(GDBusConnection* bus) : cancellable_(g_cancellable_new()) {
  // Without a bus `available_` stays false for good, and `notify` answers told(false).
  if (!bus) return;
  bus_ = ref_object(bus);
  // Signals only from the service itself: another program on the bus must
  // not choose actions for the user.
  subscription_ = g_dbus_connection_signal_subscribe(bus, kService, kService, nullptr, kPath, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  g_dbus_connection_call(
      bus, kService, kPath, kService, "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        // A timeout, an error, a reply of another type or a cancelled call yields no answer.
        // `self` is touched only when there is one, since after cancellation it may be gone.
        GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        if (answer) static_cast<DesktopNotifications*>(self)->available_ = true;
      },
      this);
}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(cancellable_.get());
  // The subscription is 0 when the constructor had no bus, and `bus_` is then empty too.
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopNotifications::notify(const std::string& title, const std::string& body,
                                  const std::vector<NotificationAction>& actions, ActionHandler on_action,
                                  Told told) {
  if (!available_) {
    // Here `told` runs before `notify` returns; after a send it runs later, from the reply.
    if (told) told(false);
    return;
  }
  GVariantBuilder pairs;
  // The service expects one flat list of alternating ids and labels: two actions make four
  // strings.
  g_variant_builder_init(&pairs, G_VARIANT_TYPE("as"));
  for (const NotificationAction& action : actions) {
    g_variant_builder_add(&pairs, "s", action.id.c_str());
    g_variant_builder_add(&pairs, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // Lives on the heap because the reply arrives after `notify` has returned.
  auto sending = std::make_unique<Sending>(Sending{
      std::move(on_action), [this](guint32 id, ActionHandler handler) { shown_[id] = std::move(handler); },
      std::move(told)});
  // Building the message consumes both builders, so neither is cleared here.
  g_dbus_connection_call(
      bus_.get(), kService, kPath, kService, "Notify",
      g_variant_new("(susssasa{sv}i)", kProductName, 0u, kAppId, title.c_str(), body.c_str(), &pairs, &hints,
                    -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the ownership released to the call, so every return below frees it.
        std::unique_ptr<Sending> sent(static_cast<Sending*>(data));
        GError* raw = nullptr;
        GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
        const GErrorPtr error(raw);
        // Cancelled means the destructor has run: `shown` would write to a destroyed object, so
        // this returns first, and `told` is not called either.
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        if (!answer) {
          g_message("notification not shown: %s", error_message(error));
          if (sent->told) sent->told(false);
          return;
        }
        guint32 id = 0;
        g_variant_get(answer.get(), "(u)", &id);
        // The handler is registered before `told` runs, so a caller that hears true already has
        // its actions connected.
        sent->shown(id, std::move(sent->on_action));
        if (sent->told) sent->told(true);
      },
      sending.release());
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant* parameters, gpointer self) {
  assert_main_thread("a notification signal");
  auto& notifications = *static_cast<DesktopNotifications*>(self);
  guint32 id = 0;
  // The type is checked first because unpacking with a format that does not match is a programming
  // error in GLib.
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    const auto found = notifications.shown_.find(id);
    // An id without an entry is ignored, such as that of a notification another program has shown.
    if (found == notifications.shown_.end()) return;
    // Copied: the handler may show another notification.
    const ActionHandler handler = found->second;
    if (handler) handler(action);
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
    // Frees the handler and whatever it captured. An invoked action alone does not remove the
    // entry; erasing an unknown id does nothing.
    notifications.shown_.erase(id);
  }
}

}  // namespace okaylight
