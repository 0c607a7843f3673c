#pragma once

#include <string>
#include <variant>

#include "base/result.hpp"

namespace okaylight::calendar {

// Where an ICS subscription is read from: a local file, or an https
// address fetched over the network.
struct LocalCalendarFile {
  std::string path;
};
struct WebCalendar {
  std::string url;
};
using CalendarAddress = std::variant<LocalCalendarFile, WebCalendar>;

// Reads what the user typed: "https://…" (a host required), "file:///…"
// or an absolute path. Anything else (http:, webcal:, a relative path, a
// NUL) is refused with kBadAddress: calendars travel only encrypted, and a
// path must say where it is.
Result<CalendarAddress> parse_calendar_address(const std::string& text);

// The name a subscription shows until its calendar names itself: the
// address's host, or the file's name.
std::string address_name(const CalendarAddress& address);

}  // namespace okaylight::calendar
