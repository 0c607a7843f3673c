/*
 * Chooses which media players to pause before a call and to play again afterwards, and remembers
 * those paused in between. pause_playing adds to paused_; resume compares that list with a fresh
 * look at the bus and then empties it. Without a bus nothing is paused and the count is 0.
 */
#include "quiet/media_players.hpp"

#include <algorithm>

namespace okaylight::quiet {

namespace {

bool same_player(const MediaPlayer& a, const MediaPlayer& b) {
  return a.name == b.name && a.owner == b.owner;
}

}  // namespace

std::vector<MediaPlayer> players_to_pause(const std::vector<MediaPlayer>& now) {
  std::vector<MediaPlayer> chosen;
  std::copy_if(now.begin(), now.end(), std::back_inserter(chosen),
               [](const MediaPlayer& p) { return !p.ours && p.status == "Playing"; });
  return chosen;
}

std::vector<MediaPlayer> players_to_resume(const std::vector<MediaPlayer>& paused,
                                           const std::vector<MediaPlayer>& now) {
  std::vector<MediaPlayer> chosen;
  for (const MediaPlayer& current : now) {
    const bool ours_to_resume = std::any_of(paused.begin(), paused.end(),
                                            [&](const MediaPlayer& p) { return same_player(p, current); });
    // The status comes from `current`, since the remembered copy was taken before the pause and
    // still says "Playing".
    if (ours_to_resume && current.status == "Paused") chosen.push_back(current);
  }
  return chosen;
}

int MediaPause::pause_playing() {
  if (bus_) {
    for (const MediaPlayer& player : players_to_pause(bus_->players())) {
      const bool known = std::any_of(paused_.begin(), paused_.end(),
                                     [&](const MediaPlayer& p) { return same_player(p, player); });
      // Only a player that accepted the pause is remembered, so resume leaves one that refused
      // alone.
      if (!known && bus_->pause(player)) paused_.push_back(player);
    }
  }
  return static_cast<int>(paused_.size());
}

void MediaPause::resume() {
  if (bus_ && !paused_.empty()) {
    for (const MediaPlayer& player : players_to_resume(paused_, bus_->players())) bus_->play(player);
  }
  paused_.clear();
}

}  // namespace okaylight::quiet
