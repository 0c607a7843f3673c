#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "calendar/calls.hpp"

namespace okaylight::calendar {

// Where calls come from: the desktop's calendar service and the ICS
// subscriptions, read on the main loop.
class CalendarSources {
 public:
  virtual ~CalendarSources() = default;
  // Starts reading these subscriptions (and the desktop's calendars), or,
  // with `enabled` false, stops reading anything.
  virtual void watch(const WatchSettings& settings) = 0;
  // Every calendar found, enabled or not; `enabled` is set by the watch.
  virtual std::vector<CalendarInfo> calendars() const = 0;
  // The calls of every calendar that overlap [from_ms, to_ms), sorted by start.
  virtual std::vector<Call> calls_between(std::int64_t from_ms, std::int64_t to_ms) = 0;
  // Called whenever calendars or their events change.
  virtual void on_changed(std::function<void()> changed) = 0;
  // Answers through `done` whether `address` answers with a calendar.
  virtual void check_address(const std::string& address, std::function<void(Status)> done) = 0;
};

// Whether the screen is locked now, and when that changes.
class ScreenLock {
 public:
  virtual ~ScreenLock() = default;
  virtual bool locked() const = 0;
  virtual void on_changed(std::function<void()> changed) = 0;
};

// This desktop's: the calendar service where it runs and the ICS
// subscriptions, cached in the user's cache folder.
std::unique_ptr<CalendarSources> make_desktop_sources();
// What `okaylight --probe` tells of the desktop's calendar service:
// {"service": whether it answered, "calendars": [{"name", "calls"}]}, the
// calls counted over the next 24 hours. Waits a few seconds at most.
Json probe_desktop_calendars();
// The session's screen saver (freedesktop's or GNOME's) and logind's
// session lock; never locked where none answers.
std::unique_ptr<ScreenLock> make_screen_lock();

}  // namespace okaylight::calendar
