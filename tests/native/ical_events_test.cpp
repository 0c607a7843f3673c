#include "calendar/ical_events.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace okaylight::calendar {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream file(std::string(OKAYLIGHT_TEST_FIXTURES) + "/calendar/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Seconds since the epoch of a UTC time written "YYYYMMDDTHHMMSSZ".
std::time_t utc(const char* time) { return icaltime_as_timet(icaltime_from_string(time)); }

struct Expected {
  const char* title;
  const char* start;  // UTC
  const char* link;
};

TEST(IcalEvents, CallsFoundInEachFixture) {
  struct Case {
    const char* file;
    SelfAddresses self;
    const char* from;
    const char* to;
    std::vector<Expected> calls;
  };
  const char* meet = "https://meet.google.com/abc-defg-hij";
  const char* zoom = "https://us02web.zoom.us/j/98765?pwd=abc";
  const char* hours = "https://video.example.net/office-hours";
  const Case cases[] = {
      // Weekly at 10:00 in Berlin: one date excluded, one moved to 14:00,
      // one cancelled; the hour in UTC changes with daylight saving on 29
      // March. Office hours on 25 March (winter time) and on an extra date
      // in summer time.
      {"weekly_berlin.ics",
       {},
       "20260301T000000Z",
       "20260501T000000Z",
       {{"Design review", "20260309T090000Z", meet},
        {"Design review", "20260323T090000Z", meet},
        {"Office hours", "20260325T150000Z", hours},
        {"Design review", "20260330T080000Z", meet},
        {"Design review (moved)", "20260406T120000Z", meet},
        {"Office hours", "20260415T080000Z", hours},
        {"Design review", "20260420T080000Z", meet},
        {"Design review", "20260427T080000Z", meet}}},
      // Only occurrences overlapping the window.
      {"weekly_berlin.ics",
       {},
       "20260330T083000Z",
       "20260407T000000Z",
       {{"Design review (moved)", "20260406T120000Z", meet}}},
      // All-day, cancelled, free, declined by the user and link-less events never count.
      {"kinds.ics",
       {"me@example.com"},
       "20260601T000000Z",
       "20260605T000000Z",
       {{"Planning", "20260601T110000Z", "https://meet.jit.si/okaylight-planning"},
        {"Board call", "20260601T130000Z", "https://video.example.net/room/42"},
        {"1:1", "20260601T140000Z", "https://whereby.com/okaylight-one-on-one"},
        {"Retro", "20260601T150000Z", zoom},
        {"Retro", "20260602T150000Z", zoom},
        {"Retro", "20260603T160000Z", zoom}}},
      // Without knowing who the user is, a declined attendee is someone else.
      {"kinds.ics",
       {},
       "20260601T100000Z",
       "20260601T110000Z",
       {{"Vendor pitch", "20260601T100000Z", "https://example.webex.com/meet/vendor"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " from " + c.from);
    auto calendar = parse_calendar(fixture(c.file));
    ASSERT_TRUE(calendar.ok());
    const auto calls = calls_between(calendar.value().get(), "cal", c.self, utc(c.from), utc(c.to));
    ASSERT_EQ(calls.size(), c.calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(calls[i].title, c.calls[i].title);
      EXPECT_EQ(calls[i].start_ms, utc(c.calls[i].start) * 1000LL);
      EXPECT_EQ(calls[i].link, c.calls[i].link);
      EXPECT_EQ(calls[i].calendar, "cal");
    }
  }
}

TEST(IcalEvents, OccurrenceIdsAreStableAndDistinct) {
  auto calendar = parse_calendar(fixture("weekly_berlin.ics"));
  ASSERT_TRUE(calendar.ok());
  const auto first =
      calls_between(calendar.value().get(), "cal", {}, utc("20260301T000000Z"), utc("20260501T000000Z"));
  const auto again =
      calls_between(calendar.value().get(), "cal", {}, utc("20260320T000000Z"), utc("20260501T000000Z"));
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[1].id, again[0].id);
  EXPECT_NE(first[1].id, first[2].id);
}

TEST(IcalEvents, TextsThatAreNoCalendarAreRefused) {
  for (const std::string& text :
       {fixture("not_a_calendar.html"), std::string(), std::string("BEGIN:VEVENT\nEND:VEVENT\n")}) {
    SCOPED_TRACE(text);
    const auto parsed = parse_calendar(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), kNotACalendar);
  }
}

}  // namespace
}  // namespace okaylight::calendar
