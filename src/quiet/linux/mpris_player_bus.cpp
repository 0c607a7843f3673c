/*
 * Finds the media players on the session bus through MPRIS and pauses or resumes them. players
 * lists the bus names, keeps those with the MPRIS prefix and has describe resolve each to its
 * owner's unique name, then ask for process and playback status. pause and play use that stored
 * owner, so they act on a player found by an earlier players call. The calls block, and a failed
 * one comes back as null.
 */
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"
#include "base/process_tree.hpp"
#include "quiet/media_players.hpp"

namespace okaylight::quiet {

namespace {

constexpr std::string_view kMprisPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// A player that takes longer is busy or hung, and is skipped.
constexpr int kCallTimeoutMs = 1000;

// Calls `method` and answers its reply, or null on any error.
GVariantPtr call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* reply_type) {
  // A null reply_type accepts a reply of whatever shape; otherwise one of another type counts as
  // an error and gives null. NO_AUTO_START keeps a question from launching a service that is not
  // running.
  return GVariantPtr(g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                                 reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                                                 nullptr));
}

GVariantPtr ask_bus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type) {
  return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
              parameters, reply_type);
}

class MprisPlayerBus final : public PlayerBus {
 public:
  explicit MprisPlayerBus(GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {}

  std::vector<MediaPlayer> players() override {
    std::vector<MediaPlayer> found;
    const GVariantPtr names = ask_bus(bus_.get(), "ListNames", nullptr, "(as)");
    if (!names) return found;
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    const gchar* name = nullptr;
    // `name` points into `names` and is valid only for its turn of the loop, so describe copies
    // it.
    while (g_variant_iter_loop(iter, "&s", &name)) {
      if (std::string_view(name).starts_with(kMprisPrefix)) {
        if (auto player = describe(name)) found.push_back(std::move(*player));
      }
    }
    g_variant_iter_free(iter);
    return found;
  }

  bool pause(const MediaPlayer& player) override { return control(player, "Pause"); }
  bool play(const MediaPlayer& player) override { return control(player, "Play"); }

 private:
  std::optional<MediaPlayer> describe(const char* name) {
    const GVariantPtr owner = ask_bus(bus_.get(), "GetNameOwner", g_variant_new("(s)", name), "(s)");
    if (!owner) return std::nullopt;  // gone since the listing
    MediaPlayer player;
    player.name = name;
    const gchar* unique = nullptr;
    g_variant_get(owner.get(), "(&s)", &unique);
    player.owner = unique;
    if (const GVariantPtr pid =
            ask_bus(bus_.get(), "GetConnectionUnixProcessID", g_variant_new("(s)", unique), "(u)")) {
      guint32 value = 0;
      g_variant_get(pid.get(), "(u)", &value);
      player.ours = in_process_tree("/proc", value, getpid());
    }
    // Asked of the unique name, so the status belongs to the connection whose process was checked:
    // if ":1.42" quits and ":1.57" takes the name, the call fails instead of describing the
    // newcomer. Without an answer, or with one that is no string, the player is still listed with
    // its default status.
    if (const GVariantPtr status =
            call(bus_.get(), unique, kPlayerPath, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kPlayerInterface, "PlaybackStatus"), "(v)")) {
      GVariant* inner = nullptr;
      g_variant_get(status.get(), "(v)", &inner);
      const GVariantPtr value(inner);
      if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING))
        player.status = g_variant_get_string(value.get(), nullptr);
    }
    return player;
  }

  // Sent to the owner the player was seen under, never to whoever holds
  // the name now.
  bool control(const MediaPlayer& player, const char* method) {
    // Pause and Play return nothing of use, so success means only that the player replied without
    // an error in time, not that its state changed.
    return call(bus_.get(), player.owner.c_str(), kPlayerPath, kPlayerInterface, method, nullptr, nullptr) !=
           nullptr;
  }

  GObjectPtr<GDBusConnection> bus_;
};

}  // namespace

std::unique_ptr<PlayerBus> make_session_player_bus() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return nullptr;
  return std::make_unique<MprisPlayerBus>(std::move(bus));
}

}  // namespace okaylight::quiet
