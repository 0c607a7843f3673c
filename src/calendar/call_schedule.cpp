/*
 * Pure functions over a call list, a clock reading and the lead time: the watch's refresh asks
 * them what to list, which call to announce and when to wake. They keep no state, so one pass
 * should hand the same `now` to each of them. due_call and next_call return the first match, which
 * is the earliest only because the list is sorted by start.
 */
#include "calendar/call_schedule.hpp"

#include <algorithm>

namespace okaylight::calendar {

namespace {

std::int64_t lead_ms(int lead_minutes) { return static_cast<std::int64_t>(lead_minutes) * 60 * 1000; }

// A call with no length still lasts one millisecond: start and end at 5000 make it end at 5001,
// the moment next_moment also wakes for.
bool ended(const Call& call, std::int64_t now) { return std::max(call.end_ms, call.start_ms + 1) <= now; }

}  // namespace

std::vector<Call> upcoming(const std::vector<Call>& calls, std::int64_t now) {
  std::vector<Call> listed;
  for (const Call& call : calls) {
    if (!ended(call, now) && call.start_ms < now + kAheadMs) listed.push_back(call);
  }
  return listed;
}

std::optional<Call> due_call(const std::vector<Call>& calls, std::int64_t now, int lead_minutes,
                             const std::set<std::string>& surfaced) {
  for (const Call& call : calls) {
    if (surfaced.contains(call.id)) continue;
    // With a lead of 2 minutes, a 10:00 call is due from 09:58:00 until just before 10:01:00.
    if (call.start_ms - lead_ms(lead_minutes) <= now && now < call.start_ms + kJustBegunMs) return call;
  }
  return std::nullopt;
}

std::optional<Call> next_call(const std::vector<Call>& calls, std::int64_t now) {
  for (const Call& call : calls) {
    if (call.start_ms > now && call.start_ms < now + kAheadMs) return call;
  }
  return std::nullopt;
}

std::int64_t next_moment(const std::vector<Call>& calls, std::int64_t now, int lead_minutes,
                         const std::set<std::string>& surfaced) {
  std::int64_t moment = now + kLongestWaitMs;
  const auto consider = [&moment, now](std::int64_t at) {
    // Past moments are skipped; otherwise the minimum would fall behind now and the watch would
    // wake at the shortest wait, over and over.
    if (at > now) moment = std::min(moment, at);
  };
  for (const Call& call : calls) {
    if (!surfaced.contains(call.id)) consider(call.start_ms - lead_ms(lead_minutes));
    consider(call.start_ms);  // the tooltip names the call after it
    consider(std::max(call.end_ms, call.start_ms + 1));
    consider(call.start_ms - kAheadMs);
  }
  return std::max(moment, now + kShortestWaitMs);
}

}  // namespace okaylight::calendar
