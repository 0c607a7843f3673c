#pragma once

#include <memory>
#include <string>
#include <vector>

namespace okaylight::quiet {

// One media player on the session bus (MPRIS), as seen at one moment.
struct MediaPlayer {
  // Its well-known name, org.mpris.MediaPlayer2.<something>.
  std::string name;
  // The connection that owns the name: the same player from call to call,
  // where a restarted player takes the name again under a new owner.
  std::string owner;
  // PlaybackStatus: "Playing", "Paused" or "Stopped"; empty if unreadable.
  std::string status;
  // Published by this process or one it started (the web view's own media).
  bool ours = false;
};

// The players of this session and what may be asked of them. A player that
// refuses or has gone answers false; nothing waits longer than a second.
class PlayerBus {
 public:
  virtual ~PlayerBus() = default;
  virtual std::vector<MediaPlayer> players() = 0;
  virtual bool pause(const MediaPlayer& player) = 0;
  virtual bool play(const MediaPlayer& player) = 0;
};

// The players a pause acts on: others' players that are playing.
std::vector<MediaPlayer> players_to_pause(const std::vector<MediaPlayer>& now);
// The players a resume acts on: those we paused that still exist (same
// name, same owner) and are still paused; one the user has started or
// stopped since is left as it is.
std::vector<MediaPlayer> players_to_resume(const std::vector<MediaPlayer>& paused,
                                           const std::vector<MediaPlayer>& now);

// "Pause what plays" before a call, and playing it again afterwards.
class MediaPause {
 public:
  explicit MediaPause(std::unique_ptr<PlayerBus> bus) : bus_(std::move(bus)) {}

  // Pauses every other player that plays and remembers it, adding to the
  // players remembered by an earlier pause; answers how many are remembered.
  int pause_playing();
  // Plays again the remembered players (see players_to_resume) and
  // forgets them all.
  void resume();

 private:
  std::unique_ptr<PlayerBus> bus_;
  std::vector<MediaPlayer> paused_;
};

// The session bus's MPRIS players; null without a session bus.
std::unique_ptr<PlayerBus> make_session_player_bus();

}  // namespace okaylight::quiet
