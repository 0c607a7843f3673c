// Loaded by WebKit into the page's web process (a WebKitWebExtension module,
// the directory given by the shell). Its one job: keep the page's media off
// the session bus as MPRIS players.
//
// WebKitGTK publishes every media session of a page that starts playing as
// an MPRIS player ("org.mpris.MediaPlayer2.<id>.Sandboxed.instance-N"):
// the camera preview's <video>, the microphone's and the test tone's audio
// context alike, muted or not, with no setting to turn it off. Desktops list
// it as an untitled player with play and skip buttons, and KDE's tray shifts
// our icon as it comes and goes. Each such session opens a connection of its
// own to the address in DBUS_SESSION_BUS_ADDRESS; WebKit's other users of
// the bus (the camera portal, the screen saver's inhibit) share the process's
// one session bus connection. So that connection is made here first and kept,
// and the address then names no bus for whoever asks later: the media
// sessions' own connections fail and WebKit leaves them off the bus, while
// capture and playback go on as before.

#include <string_view>

#include <gio/gio.h>
#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include "base/glib_ptr.hpp"

namespace {

// Not an address any D-Bus transport accepts: a connection to it fails at once.
constexpr const char* kNoBusAddress = "disabled:";

// WebKit warns once per media session whose connection fails; that failure
// is this module's doing, so the line would only mislead a bug report.
constexpr std::string_view kMediaSessionWarning = "Unable to connect to D-Bus session bus: ";

void drop_media_session_warning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (message && std::string_view(message).starts_with(kMediaSessionWarning)) return;
  g_log_default_handler(domain, level, message, nullptr);
}

// Held for the life of the process: GLib keeps its shared session bus only
// while someone holds it, and a new one would look for the cleared address.
okaylight::GObjectPtr<GDBusConnection>& session_bus() {
  static okaylight::GObjectPtr<GDBusConnection> bus;
  return bus;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  GError* raw_error = nullptr;
  session_bus().reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  // Without a session bus nothing could be published anyway.
  okaylight::GErrorPtr error(raw_error);
  g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, drop_media_session_warning, nullptr);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, TRUE);
}
