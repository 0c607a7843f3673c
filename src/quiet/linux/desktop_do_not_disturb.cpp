/*
 * Switches the desktop's do-not-disturb mode on and off behind one interface, with a way of its
 * own for GNOME, Xfce and KDE Plasma. make_do_not_disturb picks the way by name, and the maker it
 * calls first probes for the settings key or bus service, giving null when that is absent. GNOME
 * goes through GSettings; the other two make blocking calls on the session bus through call, which
 * turns a failure into text. GNOME and Xfce store a setting that stays after the process, while
 * Plasma's hold is tied to a cookie kept in the object.
 */
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "base/app_info.hpp"
#include "base/glib_ptr.hpp"
#include "quiet/notification_hold.hpp"

namespace okaylight::quiet {

namespace {

// In milliseconds, for one call. The calls block their thread, so a service that hangs holds the
// caller up for about a second at a time.
constexpr int kCallTimeoutMs = 1000;

// GNOME: banners off is GNOME Settings' "Do Not Disturb".
class GnomeDoNotDisturb final : public DoNotDisturb {
 public:
  explicit GnomeDoNotDisturb(GObjectPtr<GSettings> settings) : settings_(std::move(settings)) {}
  std::string desktop() const override { return "gnome"; }
  std::string line() const override { return "Turns on GNOME's Do Not Disturb until the call ends."; }
  // The key says the opposite of the switch: show-banners true means Do Not Disturb is off, and
  // set(true) writes false.
  Result<bool> is_on() override { return !g_settings_get_boolean(settings_.get(), kKey); }
  Status set(bool on) override {
    if (!g_settings_set_boolean(settings_.get(), kKey, !on))
      return failure("GNOME's show-banners is not writable");
    // Written through before a crash could lose it.
    g_settings_sync();
    return success();
  }
  bool outlives_us() const override { return true; }

  static constexpr const char* kSchema = "org.gnome.desktop.notifications";
  static constexpr const char* kKey = "show-banners";

 private:
  GObjectPtr<GSettings> settings_;
};

std::unique_ptr<DoNotDisturb> gnome() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // g_settings_new ends the program when the schema is not installed, and so does reading a key
  // the schema lacks, so both are looked up first. TRUE searches the parent sources as well.
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, GnomeDoNotDisturb::kSchema, TRUE) : nullptr;
  if (!schema) return nullptr;
  const bool has_key = g_settings_schema_has_key(schema, GnomeDoNotDisturb::kKey);
  g_settings_schema_unref(schema);
  if (!has_key) return nullptr;
  return std::make_unique<GnomeDoNotDisturb>(
      GObjectPtr<GSettings>(g_settings_new(GnomeDoNotDisturb::kSchema)));
}

// Calls a method on the session bus; the reply, or the error's text.
Result<GVariantPtr> call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                         const char* method, GVariant* parameters, const char* reply_type) {
  GError* raw = nullptr;
  // GLib checks the reply against reply_type, so a caller can unpack it without testing its shape.
  // A floating `parameters` is taken over by the call and needs no release.
  GVariantPtr reply(g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                kCallTimeoutMs, nullptr, &raw));
  const GErrorPtr error(raw);
  if (!reply) return failure(std::string(method) + ": " + error_message(error));
  return reply;
}

GObjectPtr<GDBusConnection> session_bus() {
  // GLib hands out one shared connection per bus, and the pointer holds a reference to it; without
  // a session bus it is null.
  return GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

// Xfce: xfce4-notifyd's "do-not-disturb", in xfconfd's channel, over its
// bus interface.
class XfceDoNotDisturb final : public DoNotDisturb {
 public:
  explicit XfceDoNotDisturb(GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {}
  std::string desktop() const override { return "xfce"; }
  std::string line() const override { return "Turns on Xfce's Do Not Disturb until the call ends."; }
  Result<bool> is_on() override {
    auto reply = xfconf("GetProperty", g_variant_new("(ss)", kChannel, kProperty), "(v)");
    // The error is only text by now, so the one that means "no value yet" is told by its name
    // within that text.
    if (!reply) {
      // Never set: the daemon's default, off.
      if (reply.error().find("PropertyNotFound") != std::string::npos) return false;
      return failure(reply.error());
    }
    GVariant* inner = nullptr;
    g_variant_get(reply.value().get(), "(v)", &inner);
    const GVariantPtr value(inner);
    // A property of another type reads as off; the type is tested first because
    // g_variant_get_boolean accepts nothing but a boolean.
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
  }
  Status set(bool on) override {
    auto reply =
        xfconf("SetProperty", g_variant_new("(ssv)", kChannel, kProperty, g_variant_new_boolean(on)), "()");
    if (!reply) return failure(reply.error());
    return success();
  }
  bool outlives_us() const override { return true; }

 private:
  static constexpr const char* kChannel = "xfce4-notifyd";
  static constexpr const char* kProperty = "/do-not-disturb";
  Result<GVariantPtr> xfconf(const char* method, GVariant* parameters, const char* reply_type) {
    return call(bus_.get(), "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", method, parameters,
                reply_type);
  }
  GObjectPtr<GDBusConnection> bus_;
};

std::unique_ptr<DoNotDisturb> xfce() {
  auto bus = session_bus();
  // xfconfd answers (the bus starts it where it is installed as a service).
  if (!bus || !call(bus.get(), "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.freedesktop.DBus.Peer", "Ping",
                    nullptr, "()"))
    return nullptr;
  return std::make_unique<XfceDoNotDisturb>(std::move(bus));
}

// KDE Plasma: the notification service's inhibition, which lasts while our
// connection holds its cookie and so ends with our process by itself.
// Another program's inhibition is its own: ours adds to it and leaves it
// when released, so there is nothing of the user's to read or keep.
class KdeDoNotDisturb final : public DoNotDisturb {
 public:
  explicit KdeDoNotDisturb(GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {}
  std::string desktop() const override { return "kde"; }
  std::string line() const override { return "Turns on Plasma's Do Not Disturb until the call ends."; }
  Result<bool> is_on() override { return false; }
  Status set(bool on) override {
    // A cookie of 0 stands for no inhibition held. Turning on twice returns here, as a second
    // Inhibit would overwrite the first cookie and leave that inhibition with nothing to release
    // it by.
    if (on == (cookie_ != 0)) return success();
    if (on) {
      GVariantBuilder hints;
      g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
      auto reply = notifications(
          "Inhibit", g_variant_new("(ssa{sv})", kAppId, "Getting ready for a call", &hints), "(u)");
      if (!reply) return failure(reply.error());
      g_variant_get(reply.value().get(), "(u)", &cookie_);
      return success();
    }
    auto reply = notifications("UnInhibit", g_variant_new("(u)", cookie_), "()");
    // Dropped whether or not the call worked, so a later set(true) asks for a new inhibition
    // instead of taking this one as held.
    cookie_ = 0;
    if (!reply) return failure(reply.error());
    return success();
  }
  bool outlives_us() const override { return false; }

  Result<GVariantPtr> notifications(const char* method, GVariant* parameters, const char* reply_type) {
    return call(bus_.get(), kService, kPath, kService, method, parameters, reply_type);
  }
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

 private:
  GObjectPtr<GDBusConnection> bus_;
  guint32 cookie_ = 0;
};

std::unique_ptr<DoNotDisturb> kde() {
  auto bus = session_bus();
  // Plasma's service has the property "Inhibited"; other services do not
  // offer inhibition.
  if (!bus ||
      !call(bus.get(), KdeDoNotDisturb::kService, KdeDoNotDisturb::kPath, "org.freedesktop.DBus.Properties",
            "Get", g_variant_new("(ss)", KdeDoNotDisturb::kService, "Inhibited"), "(v)"))
    return nullptr;
  return std::make_unique<KdeDoNotDisturb>(std::move(bus));
}

}  // namespace

// Names must match exactly. An unknown name and a desktop whose probe fails both give null.
std::unique_ptr<DoNotDisturb> make_do_not_disturb(const std::string& desktop) {
  if (desktop == "gnome") return gnome();
  if (desktop == "xfce") return xfce();
  if (desktop == "kde") return kde();
  return nullptr;
}

}  // namespace okaylight::quiet
