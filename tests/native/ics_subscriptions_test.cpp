/*
 * Tests calendars subscribed to by address, from parsing the address to listing the calls.
 * Addresses are first parsed alone into a web calendar, a local file or an error. The fixture then
 * drives a real IcsSubscriptions over a temporary folder: local files are read at once, while file
 * changes and failed downloads arrive through the default GLib main context, which a test must run
 * itself. The cache folder lies inside the same temporary folder, so a test can fill it
 * beforehand.
 */
#include "calendar/linux/ics_subscriptions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>

#include <glib.h>

#include "base/glib_ptr.hpp"

namespace okaylight::calendar {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(OKAYLIGHT_TEST_FIXTURES) / "calendar";
// The first occurrence in weekly_berlin.ics: 9 March 2026, 09:00 UTC.
constexpr std::int64_t kMarch9 = 1773046800000;

TEST(CalendarAddress, OnlyHttpsAndLocalFilesAreRead) {
  struct Case {
    const char* text;
    const char* file;  // the local path it names; "" for a web address; null: refused
  };
  const Case cases[] = {
      {"https://calendar.example.com/private/basic.ics", ""},
      {"/home/someone/calendar.ics", "/home/someone/calendar.ics"},
      {"file:///home/someone/my%20calendar.ics", "/home/someone/my calendar.ics"},
      {"http://calendar.example.com/basic.ics", nullptr},
      {"webcal://calendar.example.com/basic.ics", nullptr},
      {"https:///basic.ics", nullptr},
      {"calendar.ics", nullptr},
      {"file://otherhost/calendar.ics", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_calendar_address(c.text);
    // The null test has to come before *c.file, which reads the first character to tell a local
    // path from the empty string that marks a web address.
    if (!c.file) {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), kBadAddress);
    } else if (*c.file) {
      ASSERT_TRUE(parsed.ok());
      EXPECT_EQ(std::get<LocalCalendarFile>(parsed.value()).path, c.file);
    } else {
      ASSERT_TRUE(parsed.ok());
      EXPECT_EQ(std::get<WebCalendar>(parsed.value()).url, c.text);
    }
  }
  // The explicit length of 4 keeps the zero byte and the "b" after it; built from the bare
  // literal, the string would end at "/a" and test an ordinary absolute path.
  EXPECT_FALSE(parse_calendar_address(std::string("/a\0b", 4)).ok());
}

class IcsSubscriptionsTest : public ::testing::Test {
 protected:
  static fs::path make_folder() {
    // GLib allocates the name; the GCharPtr frees it once the returned path has taken its copy.
    GCharPtr made(g_dir_make_tmp("okaylight-ics-XXXXXX", nullptr));
    return made.get();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the main loop until `done` or 5 s have passed.
  template <class Done>
  static bool run_until(Done done) {
    // Monotonic time counts microseconds and ignores changes of the wall clock, so the limit is
    // 5,000,000 units from now.
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    // Asked once more after the loop, so a condition met by the very last iteration still counts,
    // and running out of time gives false.
    return done();
  }

  // Members are initialised in the order they are declared: subscriptions_ takes its cache path
  // from folder_, and its callback counts in changes_, so both must stand before it.
  fs::path folder_ = make_folder();
  int changes_ = 0;
  IcsSubscriptions subscriptions_{folder_ / "cache", [this] { ++changes_; }};
};

TEST_F(IcsSubscriptionsTest, CheckingAnAddressSaysWhatIsWrong) {
  struct Case {
    std::string address;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {(kFixtures / "kinds.ics").string(), std::nullopt},
      {"file://" + (kFixtures / "kinds.ics").string(), std::nullopt},
      {(kFixtures / "not_a_calendar.html").string(), kNotACalendar},
      {(folder_ / "missing.ics").string(), kUnreachable},
      {"ftp://example.com/cal.ics", kBadAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::optional<Status> checked;
    subscriptions_.check(c.address, [&checked](Status status) { checked = status; });
    // No main loop runs between the call and this line, so for these addresses the callback must
    // have answered before check() returned.
    ASSERT_TRUE(checked);
    if (c.error) {
      ASSERT_FALSE(checked->ok());
      EXPECT_EQ(checked->error(), *c.error);
    } else {
      EXPECT_TRUE(checked->ok());
    }
  }
}

TEST_F(IcsSubscriptionsTest, ALocalFileIsFollowedAsItChanges) {
  const fs::path file = folder_ / "team.ics";
  fs::copy_file(kFixtures / "weekly_berlin.ics", file);
  // The second file does not exist. It still gets its place in the list, named after its file and
  // carrying an error, and does not keep the first from loading.
  subscriptions_.set({file.string(), (folder_ / "gone.ics").string()});
  const auto calendars = subscriptions_.calendars();
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0].name, "Team");
  EXPECT_EQ(calendars[0].origin, Origin::Subscription);
  EXPECT_EQ(calendars[0].error, std::nullopt);
  EXPECT_EQ(calendars[1].name, "gone.ics");
  EXPECT_EQ(calendars[1].error, kUnreachable);

  // The window reaches one second to either side of the start, so just the occurrence of 9 March
  // can fall into it.
  EXPECT_EQ(subscriptions_.calls_between(kMarch9 - 1000, kMarch9 + 1000, {}).size(), 1u);

  // An editor replaces the file: the event is gone.
  const int before = changes_;
  const fs::path replacement = folder_ / "team.ics.new";
  std::ofstream(replacement) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nEND:VCALENDAR\r\n";
  // The stream above was a temporary, closed at the end of its statement, so the new text is
  // complete before the rename puts it in place of the old file in one step.
  fs::rename(replacement, file);
  ASSERT_TRUE(run_until([&] { return changes_ > before; }));
  EXPECT_TRUE(subscriptions_.calls_between(kMarch9 - 1000, kMarch9 + 1000, {}).empty());
}

TEST_F(IcsSubscriptionsTest, AnAddressThatDoesNotAnswerKeepsWhatTheCacheKnows) {
  // Nothing listens on port 1 of this computer: as a start without the network.
  const std::string url = "https://127.0.0.1:1/team.ics";
  // The cache names a calendar by the hexadecimal SHA-256 of its address plus ".ics". The file
  // planted here must follow that rule exactly, or the store would not find it.
  const GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, url.c_str(), -1));
  fs::create_directories(folder_ / "cache");
  fs::copy_file(kFixtures / "weekly_berlin.ics", folder_ / "cache" / (std::string(digest.get()) + ".ics"));

  subscriptions_.set({url});
  // The failed connection is reported from the main loop, so the error appears only after some
  // iterations.
  ASSERT_TRUE(run_until([&] { return subscriptions_.calendars().at(0).error.has_value(); }));
  const auto calendars = subscriptions_.calendars();
  EXPECT_EQ(calendars[0].name, "Team");
  EXPECT_EQ(calendars[0].error, kUnreachable);
  // The error and the cached events stand side by side: a failed download marks the calendar but
  // does not empty it.
  EXPECT_EQ(subscriptions_.calls_between(kMarch9 - 1000, kMarch9 + 1000, {}).size(), 1u);
}

}  // namespace
}  // namespace okaylight::calendar
