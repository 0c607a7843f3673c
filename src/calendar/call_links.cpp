#include "calendar/call_links.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

namespace okaylight::calendar {

namespace {

struct Service {
  std::string_view name;
  // Matched against the whole link, lower-cased, from its host on.
  std::regex address;
};

// Host and path forms of the services' joining links. A link counts only
// when its host is the service's own (a subdomain included), so a page that
// merely mentions a service is no call.
const std::array<Service, 14>& services() {
  static const std::array<Service, 14> table{{
      {"Zoom", std::regex(R"(([a-z0-9-]+\.)*zoom(gov)?\.(us|com)/(j|my|w|s|wc)/.+)")},
      {"Google Meet", std::regex(R"(meet\.google\.com/[a-z]{3}-[a-z]{4}-[a-z]{3}.*)")},
      {"Microsoft Teams", std::regex(R"(teams\.(microsoft|live)\.com/(l/meetup-join|meet)/.+)")},
      {"Webex", std::regex(R"(([a-z0-9-]+\.)*webex\.com/.+)")},
      {"Jitsi Meet", std::regex(R"((meet\.jit\.si|8x8\.vc)/.+)")},
      {"Whereby", std::regex(R"((whereby\.com|[a-z0-9-]+\.whereby\.com)/.+)")},
      {"GoTo Meeting",
       std::regex(R"((global\.gotomeeting\.com/join|meet\.goto\.com|app\.goto\.com/meeting)/.+)")},
      {"BlueJeans", std::regex(R"(([a-z0-9-]+\.)*bluejeans\.com/.+)")},
      {"Skype", std::regex(R"((join\.skype\.com|meet\.lync\.com)/.+)")},
      {"Slack huddles", std::regex(R"(app\.slack\.com/huddle/.+)")},
      {"Discord", std::regex(R"((discord\.gg|discord\.com/channels|discord\.com/invite)/.+)")},
      {"Around", std::regex(R"((meet\.)?around\.co/.+)")},
      {"Zoho Meeting", std::regex(R"(meeting\.zoho\.(com|eu|in|com\.au)/.+)")},
      {"Chime", std::regex(R"((chime\.aws|app\.chime\.aws)/.+)")},
  }};
  return table;
}

constexpr std::string_view kHttps = "https://";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// Where a link written in running text ends: at white space, or at what
// usually closes or separates it (<…>, quotes, a trailing full stop).
std::string_view link_at(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
         std::string_view("<>\"'()[]{}").find(text[end]) == std::string_view::npos)
    ++end;
  while (end > start && std::string_view(".,;:!?").find(text[end - 1]) != std::string_view::npos) --end;
  return text.substr(start, end - start);
}

// Each https link written in `text`, in order; `take` returns true to stop.
template <class Take>
void each_https_link(std::string_view text, Take take) {
  const std::string folded = lower(text);
  for (std::size_t at = folded.find(kHttps); at != std::string::npos; at = folded.find(kHttps, at + 1)) {
    const std::string_view link = link_at(text, at);
    if (link.size() > kHttps.size() && take(link)) return;
  }
}

}  // namespace

std::optional<std::string_view> video_call_service(std::string_view link) {
  const std::string folded = lower(link);
  if (!folded.starts_with(kHttps)) return std::nullopt;
  const std::string rest = folded.substr(kHttps.size());
  for (const Service& service : services()) {
    if (std::regex_match(rest, service.address)) return service.name;
  }
  return std::nullopt;
}

std::optional<std::string> known_call_link(std::string_view text) {
  std::optional<std::string> found;
  each_https_link(text, [&found](std::string_view link) {
    if (video_call_service(link)) found = std::string(link);
    return found.has_value();
  });
  return found;
}

std::optional<std::string> meeting_link(const EventTexts& texts) {
  std::optional<std::string> conference;
  each_https_link(texts.conference, [&conference](std::string_view link) {
    conference = std::string(link);
    return true;
  });
  if (conference) return conference;
  for (const std::string_view text : {texts.location, texts.description, texts.url}) {
    if (auto link = known_call_link(text)) return link;
  }
  return std::nullopt;
}

}  // namespace okaylight::calendar
