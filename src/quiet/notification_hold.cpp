/*
 * Turns the desktop's do-not-disturb on for a limited time and puts it back afterwards, in this
 * run or, after a crash, at a later start. hold records the change where it must, sets the switch
 * and starts a timer; release, reached from the timer, the destructor or a caller, undoes it. The
 * pending timer is itself the mark that a hold is on.
 */
#include "quiet/notification_hold.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>

namespace okaylight::quiet {

std::optional<std::string> NotificationHold::line() const {
  if (!dnd_) return std::nullopt;
  return dnd_->line();
}

bool NotificationHold::hold(WallClock::time_point until) {
  if (!dnd_) return false;
  if (holding()) {
    // A hold can grow but not shrink: with one until 15:00, asking for 14:30 leaves 15:00.
    end_ = std::max(end_, until);
    start_timer();
    return true;
  }
  if (until <= WallClock::now()) return false;
  const Result<bool> was_on = dnd_->is_on();
  if (!was_on) {
    g_warning("focus mode: %s", was_on.error().c_str());
    return false;
  }
  if (!was_on.value()) {
    if (dnd_->outlives_us()) {
      // Recorded before the switch is set, so a crash between the two still leaves the next start
      // something to undo.
      if (Status recorded = record_.set_notifications(dnd_->desktop()); !recorded) {
        g_warning("focus mode: not turned on, as it could not be undone after a crash: %s",
                  recorded.error().c_str());
        return false;
      }
    }
    if (Status set = dnd_->set(true); !set) {
      g_warning("focus mode: %s", set.error().c_str());
      if (dnd_->outlives_us()) (void)record_.set_notifications(std::nullopt);
      return false;
    }
    turned_on_ = true;
  }
  end_ = until;
  start_timer();
  changed_(true);
  return true;
}

void NotificationHold::release() {
  if (!holding()) return;
  // Without the timer holding() is false, so a second release returns at once and changed_ hears
  // the end only once.
  timer_.reset();
  if (turned_on_) {
    // Left in the record when it could not be turned off: the next start
    // tries again.
    if (Status set = dnd_->set(false); !set) {
      g_warning("focus mode: cannot end do-not-disturb: %s", set.error().c_str());
    } else if (dnd_->outlives_us()) {
      (void)record_.set_notifications(std::nullopt);
    }
    turned_on_ = false;
  }
  changed_(false);
}

void NotificationHold::start_timer() {
  using std::chrono::milliseconds;
  const auto left = std::chrono::duration_cast<milliseconds>(end_ - WallClock::now());
  // A time already past gives 0 rather than a negative delay; the upper bound is what a guint
  // holds, 4294967295 ms or about 49 days.
  const auto delay = std::clamp(left, milliseconds(0), milliseconds(std::numeric_limits<guint>::max()));
  timer_ = attach_timeout(delay, on_timer, this);
}

gboolean NotificationHold::on_timer(gpointer self) {
  try {
    static_cast<NotificationHold*>(self)->release();
  } catch (const std::exception& e) {
    g_warning("focus mode: ending the hold failed: %s", e.what());
  }
  return G_SOURCE_REMOVE;
}

std::optional<std::string> known_desktop(const char* current_desktop) {
  if (!current_desktop) return std::nullopt;
  GCharPtr lower(g_ascii_strdown(current_desktop, -1));
  std::string_view rest(lower.get());
  // "ubuntu:GNOME" has been lowered by now: "ubuntu" is passed over and "gnome" returned. The
  // first known name wins.
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    if (name == "gnome" || name == "kde" || name == "xfce") return std::string(name);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return std::nullopt;
}

void undo_left_notifications(DoNotDisturb* dnd, ChangeRecord& record) {
  const auto& left = record.changes().notifications;
  if (!left) return;
  // On this failure and the next the record stays as it is, so a later start can try again.
  if (!dnd || dnd->desktop() != *left) {
    g_warning("focus mode: %s's do-not-disturb was left on by an earlier run and cannot be reached here",
              left->c_str());
    return;
  }
  if (Status set = dnd->set(false); !set) {
    g_warning("focus mode: cannot end the do-not-disturb an earlier run left on: %s", set.error().c_str());
    return;
  }
  (void)record.set_notifications(std::nullopt);
}

}  // namespace okaylight::quiet
