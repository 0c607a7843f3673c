/*
 * Joins media pausing, notification holding and the silencing of other apps, the last two sharing
 * one change record. undo_left_over takes over what an earlier run recorded and reverts it, while
 * undo_all ends this run's hold and unmutes the other apps.
 */
#include "quiet/quiet_desktop.hpp"

#include <glib.h>

namespace okaylight::quiet {

// Members are built in the order they are declared, so record exists before notifications and
// other_apps are given it, and outlives the hold, whose destructor may still write to it.
QuietDesktop::QuietDesktop(std::unique_ptr<PlayerBus> players, std::unique_ptr<DoNotDisturb> dnd,
                           std::unique_ptr<SoundServer> sound, std::filesystem::path record_file,
                           std::function<void(bool)> hold_changed)
    : record(std::move(record_file)),
      media(std::move(players)),
      notifications(std::move(dnd), record, std::move(hold_changed)),
      other_apps(std::move(sound), record) {}

void QuietDesktop::undo_left_over() {
  const DesktopChanges& left = record.take_over();
  if (left.notifications) {
    // The switch of the desktop that was changed, which may not be this
    // session's (a crash in one desktop, the next start in another).
    const auto dnd = make_do_not_disturb(*left.notifications);
    undo_left_notifications(dnd.get(), record);
  }
  if (!left.streams.empty()) other_apps.unquiet([] {});
}

void QuietDesktop::support(std::function<void(QuietSupport)> done) {
  other_apps.line([this, done = std::move(done)](std::optional<std::string> silence) {
    done({.pause_media = "Pauses music and videos playing in other apps.",
          .focus_mode = notifications.line(),
          .silence_apps = std::move(silence)});
  });
}

void QuietDesktop::undo_all(std::chrono::milliseconds limit) {
  notifications.release();
  bool unmuted = false;
  other_apps.unquiet([&unmuted] { unmuted = true; });
  const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(limit).count();
  // The answer to the unmuting arrives through the default main context, so the loop runs that
  // itself and sleeps a millisecond when nothing was due. Times are in microseconds: a limit of
  // 500 ms adds 500000.
  while (!unmuted && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

std::unique_ptr<QuietDesktop> make_session_quiet(std::function<void(bool)> hold_changed) {
  // On a desktop that known_desktop does not name, the switch is null, so focus_mode stays empty
  // and hold answers false.
  const auto desktop = known_desktop(g_getenv("XDG_CURRENT_DESKTOP"));
  return std::make_unique<QuietDesktop>(
      make_session_player_bus(), desktop ? make_do_not_disturb(*desktop) : nullptr, make_pulse_sound_server(),
      change_record_file(), std::move(hold_changed));
}

}  // namespace okaylight::quiet
