#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace okaylight::calendar {

// One occurrence of an event that is a call. `id` is stable for this
// occurrence at this time: a call moved to another time is a new occurrence.
struct Call {
  std::string id;
  std::string title;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::optional<std::string> link;
  // The id of the calendar it comes from.
  std::string calendar;
  bool operator==(const Call&) const = default;
};

enum class Origin { Desktop, Subscription };

// A calendar the program found: one of the desktop's calendar service, or
// one ICS subscription (its id is its address).
struct CalendarInfo {
  std::string id;
  std::string name;
  Origin origin = Origin::Desktop;
  bool enabled = true;
  // What the user is told when it cannot be read.
  std::optional<std::string> error;
  bool operator==(const CalendarInfo&) const = default;
};

// What the user told the page to watch.
struct WatchSettings {
  bool enabled = false;
  int lead_minutes = 2;
  std::vector<std::string> subscriptions;
  std::vector<std::string> calendars_off;
  bool operator==(const WatchSettings&) const = default;
};

// Texts the user reads for a calendar that cannot be read.
inline constexpr const char* kUnreachable = "Couldn't reach this address.";
inline constexpr const char* kNotACalendar = "This address isn't a calendar.";
inline constexpr const char* kBadAddress =
    "This address can't be used: enter an https:// address or a calendar file.";

Json call_json(const Call& call);
// {calls, calendars}: the answer of `upcoming_calls` and the payload of
// "calls-changed".
Json calls_json(const std::vector<Call>& calls, const std::vector<CalendarInfo>& calendars);

// "Design review at 10:00", in the local time zone.
std::string call_label(const Call& call);

}  // namespace okaylight::calendar
