#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quiet/app_streams.hpp"
#include "quiet/change_record.hpp"
#include "quiet/media_players.hpp"
#include "quiet/notification_hold.hpp"

namespace okaylight::quiet {

// What each switch of "Before a call" does on this desktop; none where it
// is not available here.
struct QuietSupport {
  std::string pause_media;
  std::optional<std::string> focus_mode;
  std::optional<std::string> silence_apps;
};

// The three ways to quiet the desktop before a call, and the record of
// what they changed. Lives as long as the program.
struct QuietDesktop {
  QuietDesktop(std::unique_ptr<PlayerBus> players, std::unique_ptr<DoNotDisturb> dnd,
               std::unique_ptr<SoundServer> sound, std::filesystem::path record_file,
               std::function<void(bool)> hold_changed);

  // Undoes what a run that ended without undoing its changes left changed
  // (the record), as far as this session can reach it.
  void undo_left_over();
  void support(std::function<void(QuietSupport)> done);
  // Undoes every change still in force before the program ends: waits on
  // the sound server at most `limit` for the unmuting.
  void undo_all(std::chrono::milliseconds limit);

  ChangeRecord record;
  MediaPause media;
  NotificationHold notifications;
  OtherAppsQuiet other_apps;
};

// The same on this session: MPRIS, the desktop's do-not-disturb, the
// PulseAudio-protocol sound server, the record in the user's state folder.
std::unique_ptr<QuietDesktop> make_session_quiet(std::function<void(bool)> hold_changed);

}  // namespace okaylight::quiet
