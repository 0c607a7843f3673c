#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "quiet/change_record.hpp"

namespace okaylight::quiet {

// A desktop's do-not-disturb switch.
class DoNotDisturb {
 public:
  virtual ~DoNotDisturb() = default;
  // The desktop's name in the change record ("gnome", "xfce").
  virtual std::string desktop() const = 0;
  // What holding notifications does here, for the settings' line.
  virtual std::string line() const = 0;
  // Whether the user has it on already; an error when the desktop does not
  // answer.
  virtual Result<bool> is_on() = 0;
  virtual Status set(bool on) = 0;
  // Whether a change stays after our process has ended, and so must be
  // recorded for a start after a crash to undo. An inhibition that ends
  // with our connection to the bus needs no record.
  virtual bool outlives_us() const = 0;
};

using WallClock = std::chrono::system_clock;

// "Hold notifications" for a while: the desktop's do-not-disturb on until
// a given time, then back to what the user had.
class NotificationHold {
 public:
  // `dnd` null: this desktop has no switch we can set. `changed` hears
  // every start (true) and end (false) of a hold, whatever ended it.
  NotificationHold(std::unique_ptr<DoNotDisturb> dnd, ChangeRecord& record, std::function<void(bool)> changed)
      : dnd_(std::move(dnd)), record_(record), changed_(std::move(changed)) {}
  ~NotificationHold() { release(); }
  NotificationHold(const NotificationHold&) = delete;
  NotificationHold& operator=(const NotificationHold&) = delete;

  // The settings' line; none where no switch is available.
  std::optional<std::string> line() const;
  // Holds notifications until `until`, or until later when a hold that ends
  // later is on already. Do-not-disturb the user had on is left alone, now
  // and at the end. False where there is no switch, `until` has passed, or
  // the change could not be recorded or made.
  bool hold(WallClock::time_point until);
  // Ends the hold now; turns do-not-disturb off only if the hold turned it on.
  void release();
  bool holding() const { return timer_ != nullptr; }

 private:
  static gboolean on_timer(gpointer self);
  void start_timer();

  std::unique_ptr<DoNotDisturb> dnd_;
  ChangeRecord& record_;
  std::function<void(bool)> changed_;
  WallClock::time_point end_;
  bool turned_on_ = false;
  GSourcePtr timer_;
};

// How long a hold lasts when the page names no end.
inline constexpr std::chrono::minutes kDefaultHold{60};

// Turns off the switch that a run which ended without undoing it left on
// (see ChangeRecord::take_over), where `dnd` is that desktop's switch, and
// clears it from the record.
void undo_left_notifications(DoNotDisturb* dnd, ChangeRecord& record);

// The desktop whose do-not-disturb we know how to set, from
// XDG_CURRENT_DESKTOP (a colon-separated list, any case): "gnome", "kde",
// "xfce"; none for others (LXQt, tiling compositors…).
std::optional<std::string> known_desktop(const char* current_desktop);
// That desktop's switch, if it answers on this session; null otherwise.
std::unique_ptr<DoNotDisturb> make_do_not_disturb(const std::string& desktop);

}  // namespace okaylight::quiet
