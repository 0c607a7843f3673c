#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libical/ical.h>

#include "base/result.hpp"
#include "calendar/calls.hpp"

namespace okaylight::calendar {

struct IcalFree {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using IcalPtr = std::unique_ptr<icalcomponent, IcalFree>;

// The user's own addresses ("mailto:" left out, any case): an event whose
// attendee with one of them declined is not the user's call.
using SelfAddresses = std::vector<std::string>;

// What makes one event (a VEVENT, master or single occurrence) a call.
struct CallEvent {
  std::string uid;
  std::string title;
  std::string link;
};

// The event as a call, or none for one that never counts: all-day,
// cancelled, free (transparent), declined by the user, or without a
// meeting link.
std::optional<CallEvent> call_event(icalcomponent* event, const SelfAddresses& self);

// An ICS text as one calendar; refused with kNotACalendar for any text
// that holds no VCALENDAR.
Result<IcalPtr> parse_calendar(std::string_view text);

// The occurrences of the calendar's calls that overlap [from, to), seconds
// since the epoch, sorted by start: recurrences (RRULE, RDATE, EXDATE)
// expanded with libical in each event's time zone, an occurrence moved or
// changed by its own RECURRENCE-ID event replacing the one it overrides.
// Rewrites the calendar's RDATEs that name a zone in UTC (the same dates).
std::vector<Call> calls_between(icalcomponent* calendar, const std::string& calendar_id,
                                const SelfAddresses& self, std::time_t from, std::time_t to);

// The stable id of the occurrence of `uid` in `calendar_id` starting at `start`.
std::string occurrence_id(const std::string& calendar_id, const std::string& uid, std::time_t start);

}  // namespace okaylight::calendar
