/*
 * Tells whether the screen is locked by listening to two screen saver interfaces on the session
 * bus and to logind's LockedHint on the system bus. Each source has its own Flag, and the screen
 * counts as locked while at least one is set. For each source the signal is subscribed first and
 * the current value asked afterwards, so a change in between is not lost. Replies and signals
 * carry raw pointers into the object, so its destructor cancels and unsubscribes.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"
#include "calendar/calendar.hpp"

namespace okaylight::calendar {

namespace {

// One screen saver interface on the session bus: its GetActive answer and
// its ActiveChanged signal.
struct Saver {
  // Serves as both the bus name and the interface name.
  const char* name;
  const char* path;
};
constexpr std::array<Saver, 2> kSavers{{
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
}};

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

class DesktopScreenLock final : public ScreenLock {
 public:
  // A bus that cannot be reached leaves its pointer null and its sources unasked; their flags then
  // stay false.
  DesktopScreenLock() : cancellable_(g_cancellable_new()) {
    session_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    system_.reset(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
    for (std::size_t i = 0; i < kSavers.size() && session_; ++i) {
      const Saver& saver = kSavers[i];
      subscriptions_.emplace_back(
          session_.get(), g_dbus_connection_signal_subscribe(
                              session_.get(), saver.name, saver.name, "ActiveChanged", saver.path, nullptr,
                              G_DBUS_SIGNAL_FLAGS_NONE, on_active_changed, &active_[i], nullptr));
      // Without auto-start the question launches no screen saver. The reply type is checked by
      // GDBus, so another shape arrives as an error and on_get_active can unpack without testing.
      g_dbus_connection_call(session_.get(), saver.name, saver.path, saver.name, "GetActive", nullptr,
                             G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
                             on_get_active, &active_[i]);
    }
    if (system_) {
      // logind needs two steps: the session's object path must be known before its properties can
      // be followed, which on_own_session does.
      g_dbus_connection_call(system_.get(), kLogind, "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "GetSession", g_variant_new("(s)", "auto"),
                             G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
                             on_own_session, this);
    }
  }

  // Cancelled calls finish without an answer, and their callbacks return before touching `data`.
  // The connections are members and so still exist while the subscriptions are removed.
  ~DesktopScreenLock() override {
    g_cancellable_cancel(cancellable_.get());
    for (const auto& [bus, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus, id);
  }

  bool locked() const override {
    return locked_hint_.value ||
           std::any_of(active_.begin(), active_.end(), [](const Flag& f) { return f.value; });
  }

  // Each flag gets the handler, so it runs when any one of them flips, even if locked() stays the
  // same: a saver turning active and then LockedHint turning true make two calls.
  void on_changed(std::function<void()> changed) override {
    for (Flag& flag : active_) flag.changed = changed;
    locked_hint_.changed = std::move(changed);
  }

 private:
  // One source's last known state. It starts as false, so a first answer of false is not
  // announced.
  struct Flag {
    bool value = false;
    std::function<void()> changed;
    void set(bool now) {
      if (now == value) return;
      // Stored before the handler runs, so that locked() asked from inside it gives the new state.
      value = now;
      if (changed) changed();
    }
  };

  static void on_active_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
    gboolean active = FALSE;
    // Unlike a reply, a signal's parameters are not checked by GDBus. With any other type the flag
    // is set to false.
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &active);
    static_cast<Flag*>(data)->set(active);
  }

  static void on_get_active(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    if (!answer) return;  // no such screen saver, or cancelled with its owner
    gboolean active = FALSE;
    g_variant_get(answer.get(), "(b)", &active);
    static_cast<Flag*>(data)->set(active);
  }

  // logind names this process's session: its LockedHint is followed.
  static void on_own_session(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    if (!answer) return;  // no logind, or cancelled with its owner
    // Only touched once there is an answer: after a cancelled call the object may be gone.
    auto& lock = *static_cast<DesktopScreenLock*>(data);
    // Borrowed from `answer`, so it is valid only as long as that is.
    const gchar* path = nullptr;
    g_variant_get(answer.get(), "(&o)", &path);
    // The interface name is matched against the signal's first argument, which leaves out property
    // changes of the object's other interfaces.
    lock.subscriptions_.emplace_back(
        lock.system_.get(),
        g_dbus_connection_signal_subscribe(
            lock.system_.get(), kLogind, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
            kSessionInterface, G_DBUS_SIGNAL_FLAGS_NONE, on_session_properties, &lock.locked_hint_, nullptr));
    g_dbus_connection_call(lock.system_.get(), kLogind, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kSessionInterface, "LockedHint"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, lock.cancellable_.get(), on_locked_hint,
                           &lock.locked_hint_);
  }

  static void on_session_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    // The parameters are the interface, the changed properties with their values, and the names of
    // invalidated ones; child 1 is the changed properties.
    GVariantPtr changed(g_variant_get_child_value(parameters, 1));
    gboolean hint = FALSE;
    // A change that does not mention LockedHint leaves the flag as it was.
    if (g_variant_lookup(changed.get(), "LockedHint", "b", &hint)) static_cast<Flag*>(data)->set(hint);
  }

  static void on_locked_hint(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    if (!answer) return;
    GVariant* inner = nullptr;
    // Unpacking a variant gives a new reference, which `value` releases.
    g_variant_get(answer.get(), "(v)", &inner);
    const GVariantPtr value(inner);
    // The reply type "(v)" says nothing about what is inside the variant, so that is tested here.
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
      static_cast<Flag*>(data)->set(g_variant_get_boolean(value.get()));
  }

  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> session_;
  GObjectPtr<GDBusConnection> system_;
  // The elements' addresses are handed to GDBus as callback data, so they must not move while
  // calls or subscriptions exist.
  std::array<Flag, kSavers.size()> active_;
  Flag locked_hint_;
  // Subscription ids belong to one connection, so each is kept with its own. The pointers do not
  // own it; session_ and system_ do.
  std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
};

}  // namespace

std::unique_ptr<ScreenLock> make_screen_lock() { return std::make_unique<DesktopScreenLock>(); }

}  // namespace okaylight::calendar
