// A media player for integration tests: plays a sine through the sound
// server (audiotestsrc ! pulsesink) and publishes MPRIS on the session bus
// as org.mpris.MediaPlayer2.NAME (Play, Pause, PlayPause, Stop and the
// property PlaybackStatus). Starts playing; prints "serving" once the name
// is owned.
//
//   mpris_player NAME
#include <cstdio>
#include <string>

#include <gio/gio.h>
#include <gst/gst.h>

namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/><method name="Quit"/>
    <property name="Identity" type="s" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Play"/><method name="Pause"/><method name="PlayPause"/><method name="Stop"/>
    <property name="PlaybackStatus" type="s" access="read"/>
  </interface>
</node>)xml";

// Lives on main's stack and is handed to the D-Bus handlers by address, which holds because the
// main loop runs inside main.
struct Player {
  GstElement* pipeline = nullptr;
  GDBusConnection* bus = nullptr;
  std::string status = "Stopped";
};

// Stores the status, moves the pipeline and then announces the change, also when the status is the
// same as before. Paused and Stopped both pause the pipeline and differ only in what is reported.
void set_status(Player& player, const char* status) {
  player.status = status;
  gst_element_set_state(player.pipeline, player.status == "Playing" ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  if (!player.bus) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(status));
  // Passing the builder consumes it, so it needs no clearing. The null stands for an empty list of
  // invalidated properties.
  g_dbus_connection_emit_signal(
      player.bus, nullptr, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "PropertiesChanged",
      g_variant_new("(sa{sv}as)", "org.mpris.MediaPlayer2.Player", &changed, nullptr), nullptr);
}

// At most one of the tests on the method name matches. Pause does nothing unless playing, so a
// stopped player stays Stopped, while PlayPause starts it. Raise and Quit match none and just get
// the empty reply.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto& player = *static_cast<Player*>(data);
  const std::string m = method;
  if (m == "Play") set_status(player, "Playing");
  if (m == "Pause" && player.status == "Playing") set_status(player, "Paused");
  if (m == "Stop") set_status(player, "Stopped");
  if (m == "PlayPause") set_status(player, player.status == "Playing" ? "Paused" : "Playing");
  // Sent after any PropertiesChanged on the same connection, so a caller receives the signal
  // before its reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Only two properties are declared, so any name other than PlaybackStatus is Identity.
GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                 gpointer data) {
  const auto& player = *static_cast<Player*>(data);
  if (g_strcmp0(name, "PlaybackStatus") == 0) return g_variant_new_string(player.status.c_str());
  return g_variant_new_string("Okaylight test player");
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the argument count is checked because it removes GStreamer's own options from
  // argv.
  gst_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mpris_player NAME\n");
    return 2;
  }
  Player player;
  GError* error = nullptr;
  // A live source makes samples at the clock's pace and none while paused.
  player.pipeline = gst_parse_launch("audiotestsrc wave=sine volume=0.2 is-live=true ! pulsesink", &error);
  player.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!player.pipeline || !player.bus) {
    std::fprintf(stderr, "mpris_player: %s\n", error ? error->message : "cannot start");
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  // The interface array ends with a null entry.
  for (int i = 0; info->interfaces[i]; ++i)
    g_dbus_connection_register_object(player.bus, "/org/mpris/MediaPlayer2", info->interfaces[i], &vtable,
                                      &player, nullptr, nullptr);
  // Done before the name is requested, so whoever sees the name appear already reads Playing.
  set_status(player, "Playing");
  const std::string name = std::string("org.mpris.MediaPlayer2.") + argv[1];
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // The second callback also runs when another process holds the name; the loop then quits and the
  // program ends without printing "serving".
  g_bus_own_name_on_connection(
      player.bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        // Standard output is buffered when it is a pipe, so without the flush a waiting test would
        // not see the line.
        std::printf("serving\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); },
      loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
