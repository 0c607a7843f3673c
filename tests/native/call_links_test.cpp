/*
 * Tables of addresses and event texts, each row checked against the answer expected for it. One
 * test asks video_call_service which service, if known, a single address joins; the other asks
 * meeting_link which link it picks from an event's conference, location, description and URL
 * texts. The second rests on the first idea: outside the conference text a link counts when its
 * service is known, while an https link in the conference text counts whatever its host.
 */
#include "calendar/call_links.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace okaylight::calendar {
namespace {

TEST(CallLinks, EachKnownServiceByItsJoiningAddress) {
  struct Case {
    const char* link;
    const char* service;  // null: no call
  };
  const Case cases[] = {
      {"https://zoom.us/j/123456789?pwd=abc", "Zoom"},
      {"https://us02web.zoom.us/j/98765", "Zoom"},
      {"https://company.zoomgov.com/my/room", "Zoom"},
      {"https://meet.google.com/abc-defg-hij", "Google Meet"},
      {"https://teams.microsoft.com/l/meetup-join/19%3ameeting_x", "Microsoft Teams"},
      {"https://teams.live.com/meet/9381", "Microsoft Teams"},
      {"https://example.webex.com/meet/someone", "Webex"},
      {"https://meet.jit.si/okaylight-planning", "Jitsi Meet"},
      {"https://whereby.com/okaylight", "Whereby"},
      {"https://global.gotomeeting.com/join/123456789", "GoTo Meeting"},
      {"https://meet.goto.com/123456789", "GoTo Meeting"},
      {"https://bluejeans.com/123456", "BlueJeans"},
      {"https://join.skype.com/AbCdEf", "Skype"},
      {"https://app.slack.com/huddle/T0123/C0456", "Slack huddles"},
      {"https://discord.gg/abcdef", "Discord"},
      {"https://around.co/r/team", "Around"},
      {"https://meeting.zoho.com/meeting/join?key=1", "Zoho Meeting"},
      {"https://chime.aws/1234567890", "Chime"},
      {"HTTPS://MEET.GOOGLE.COM/abc-defg-hij", "Google Meet"},
      // Look-alikes and pages about a service are no calls.
      {"https://zoom.us/pricing", nullptr},
      {"https://zoom.us.example.com/j/1", nullptr},
      {"https://meet.google.com/", nullptr},
      {"https://teams.microsoft.com/", nullptr},
      {"http://zoom.us/j/123", nullptr},
      {"https://example.com/meet.jit.si/x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const auto service = video_call_service(c.link);
    if (c.service) {
      // ASSERT and not EXPECT, as the next line reads the value; a failure here ends the test, so
      // later rows are not tried.
      ASSERT_TRUE(service);
      EXPECT_EQ(*service, c.service);
    } else {
      EXPECT_FALSE(service);
    }
  }
}

TEST(CallLinks, TheMeetingLinkOfAnEvent) {
  struct Case {
    const char* name;
    // Fields a row does not name keep their defaults, so each row sets just the texts it is about.
    EventTexts texts;
    // Empty when the event has no meeting link.
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"conference: any https link",
       {.conference = "https://video.example.net/room/42"},
       "https://video.example.net/room/42"},
      {"conference before location",
       {.conference = "https://video.example.net/a", .location = "https://zoom.us/j/1"},
       "https://video.example.net/a"},
      {"conference without https falls back",
       {.conference = "tel:+1-555-0100", .location = "https://zoom.us/j/1"},
       "https://zoom.us/j/1"},
      {"link inside text, closing punctuation left out",
       {.description = "Dial in or join (https://meet.jit.si/planning)."},
       "https://meet.jit.si/planning"},
      {"first known link of several",
       {.description = "Agenda https://example.com/doc then https://meet.google.com/abc-defg-hij"},
       "https://meet.google.com/abc-defg-hij"},
      {"link in angle brackets", {.description = "<https://whereby.com/room>"}, "https://whereby.com/room"},
      {"the URL property", {.url = "https://chime.aws/1234567890"}, "https://chime.aws/1234567890"},
      {"an unknown link outside the conference", {.location = "https://example.com/room"}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the optionals whole, so "no link" on both sides matches without reading a value.
    EXPECT_EQ(meeting_link(c.texts), c.link);
  }
}

}  // namespace
}  // namespace okaylight::calendar
