#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace okaylight::calendar {

// The texts of an event that may hold its meeting link.
struct EventTexts {
  // Every CONFERENCE value: a link made for joining the call.
  std::string_view conference{};
  std::string_view location{};
  std::string_view description{};
  std::string_view url{};
};

// The video-call service a link belongs to ("Zoom", "Google Meet"…), or none.
std::optional<std::string_view> video_call_service(std::string_view link);

// The first https link in `text` that a known video-call service answers.
std::optional<std::string> known_call_link(std::string_view text);

// The link that makes an event a call: any https link in its conference
// property (calendars put only joining links there), else a known service's
// link in its location, description or URL, in that order. None for an
// event that is no call.
std::optional<std::string> meeting_link(const EventTexts& texts);

}  // namespace okaylight::calendar
