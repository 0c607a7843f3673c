#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calendar/calls.hpp"

namespace okaylight::calendar {

// How far ahead the page is told of calls.
inline constexpr std::int64_t kAheadMs = 24LL * 60 * 60 * 1000;
// A call counts as begun this long after its start: a timer set for the
// start itself (lead 0) fires a little after it.
inline constexpr std::int64_t kJustBegunMs = 60LL * 1000;
// The longest the watch sleeps: subscriptions are fetched again at this
// pace, and a clock that jumped (suspend, a new time zone) is noticed.
inline constexpr std::int64_t kLongestWaitMs = 15LL * 60 * 1000;
// The shortest: moments that close together are handled as one.
inline constexpr std::int64_t kShortestWaitMs = 1000;

// The calls the page lists at `now`: not ended and beginning within the
// next 24 hours, in the order of `calls` (sorted by start).
std::vector<Call> upcoming(const std::vector<Call>& calls, std::int64_t now);

// The call whose lead time has come at `now` and that has not been
// surfaced: its lead moment passed, and it has not begun.
std::optional<Call> due_call(const std::vector<Call>& calls, std::int64_t now, int lead_minutes,
                             const std::set<std::string>& surfaced);

// The next call that has not begun, for the tooltip.
std::optional<Call> next_call(const std::vector<Call>& calls, std::int64_t now);

// When the watch must look again after `now`: the next lead moment of a
// call not yet surfaced, or the next change of the list (a call ending or
// coming within 24 hours), at most kLongestWaitMs and at least
// kShortestWaitMs ahead.
std::int64_t next_moment(const std::vector<Call>& calls, std::int64_t now, int lead_minutes,
                         const std::set<std::string>& surfaced);

}  // namespace okaylight::calendar
