#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/glib_ptr.hpp"
#include "base/json.hpp"
#include "calendar/calendar.hpp"
#include "calendar/calls.hpp"
#include "calendar/surfaced_calls.hpp"

namespace okaylight::calendar {

// What the watch reaches outside itself.
struct WatchLinks {
  // Sends an event to the page.
  std::function<void(const std::string& event, const Json& payload)> emit;
  // The lead time of `call` has come and nothing stands in the way: shows
  // the window and tells the user ("call-soon" is emitted after it).
  std::function<void(const Call& call)> surface;
  // The next call that has not begun changed (the tooltip names it).
  std::function<void(const std::optional<Call>& next)> next_call;
  // Milliseconds since the epoch.
  std::function<std::int64_t()> now_ms;
};

// The calls in the user's calendars, followed on one timer: tells the page
// when they change, and surfaces each call once when its lead time comes,
// never while the screen is locked and never once it has begun.
class CallWatch {
 public:
  CallWatch(std::unique_ptr<CalendarSources> sources, std::unique_ptr<ScreenLock> lock,
            SurfacedCalls surfaced, WatchLinks links);
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // Body of `set_call_watch`. Nothing is watched before the first.
  void set(const WatchSettings& settings);
  // Body of `upcoming_calls`.
  Json upcoming() const;
  // Body of `check_calendar_address`.
  void check_address(const std::string& address, std::function<void(Status)> done);
  // Looks again now: sources changed, the lock changed, or the timer fired.
  void refresh();

 private:
  void schedule(std::int64_t at, std::int64_t now);

  std::unique_ptr<CalendarSources> sources_;
  std::unique_ptr<ScreenLock> lock_;
  SurfacedCalls surfaced_;
  WatchLinks links_;
  WatchSettings settings_;
  std::vector<Call> calls_;  // all known occurrences, the window's margin included
  std::vector<Call> listed_;
  std::vector<CalendarInfo> calendars_;
  std::optional<Call> next_;
  GSourcePtr timer_;
};

}  // namespace okaylight::calendar
