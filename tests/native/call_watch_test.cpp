/*
 * Checks when calls are brought to the user's attention, first through the pure schedule
 * functions, then through a whole CallWatch. The schedule tests pass in the time, so each answer
 * follows from the numbers in its row. The watch tests use a Rig, which puts fake calendars, a
 * fake screen lock and a hand-set clock under the watch and records what it sends out. A test sets
 * the fake's calls, hands over settings with set(), then moves the clock and calls refresh(), or
 * fires a fake's change handler, and reads the records.
 */
#include "calendar/call_watch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glib.h>

#include "calendar/call_schedule.hpp"

namespace okaylight::calendar {
namespace {

// Times are in milliseconds throughout, so 10 * kMinute is 600,000.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kNoon = 1'780'000'000'000;  // any fixed "now"

// The id also goes into the title and link, so calls with different ids differ in those too. The
// calendar id "cal" must match the calendar FakeSources offers, or switching that calendar off
// would not touch these calls.
Call call_at(const std::string& id, std::int64_t start, std::int64_t length = 30 * kMinute) {
  return Call{id, "Call " + id, start, start + length, "https://meet.jit.si/" + id, "cal"};
}

TEST(CallSchedule, TheNextMomentThatMatters) {
  struct Case {
    const char* name;
    std::vector<Call> calls;
    int lead_minutes;
    std::set<std::string> surfaced;
    // Kept relative so a row can be worked out by hand: a start at 10 minutes with a lead of 2
    // gives 8. Once "a" is surfaced the lead moment no longer matters and the start, at 10, is
    // next.
    std::int64_t expected;  // after kNoon
  };
  const Case cases[] = {
      {"nothing: the longest wait", {}, 2, {}, kLongestWaitMs},
      {"the lead moment", {call_at("a", kNoon + 10 * kMinute)}, 2, {}, 8 * kMinute},
      {"lead 0: the start itself", {call_at("a", kNoon + 10 * kMinute)}, 0, {}, 10 * kMinute},
      {"surfaced: its start, for the tooltip", {call_at("a", kNoon + 10 * kMinute)}, 2, {"a"}, 10 * kMinute},
      {"a running call: its end", {call_at("a", kNoon - 20 * kMinute)}, 2, {"a"}, 10 * kMinute},
      {"a call coming within 24 hours", {call_at("a", kNoon + 24 * kHour + 5 * kMinute)}, 2, {}, 5 * kMinute},
      {"far calls wait the longest", {call_at("a", kNoon + 30 * kHour)}, 2, {}, kLongestWaitMs},
      {"the earliest of several",
       {call_at("a", kNoon + 12 * kMinute), call_at("b", kNoon + 5 * kMinute)},
       2,
       {},
       3 * kMinute},
      {"a moment passed already is not waited for", {call_at("a", kNoon + kMinute)}, 2, {}, kMinute},
      {"never sooner than the shortest wait",
       {call_at("a", kNoon + 2 * kMinute + 10)},
       2,
       {},
       kShortestWaitMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // next_moment answers with a point in time, not a duration, hence the subtraction. The wait is
    // held between two bounds: a lead moment 10 ms away is put off to kShortestWaitMs, and a call
    // 30 hours off gives kLongestWaitMs.
    EXPECT_EQ(next_moment(c.calls, kNoon, c.lead_minutes, c.surfaced) - kNoon, c.expected);
  }
}

TEST(CallSchedule, WhichCallIsDue) {
  struct Case {
    const char* name;
    // Negative for a call that has begun. Both edges are tried: a start exactly at the lead time
    // is due and 1 ms later is not, while a call begun exactly kJustBegunMs ago is no longer due.
    std::int64_t start;  // after kNoon
    int lead_minutes;
    std::set<std::string> surfaced;
    bool due;
  };
  const Case cases[] = {
      {"within the lead time", 90 * 1000, 2, {}, true},
      {"at the lead moment", 2 * kMinute, 2, {}, true},
      {"before the lead time", 2 * kMinute + 1, 2, {}, false},
      {"surfaced already", kMinute, 2, {"a"}, false},
      {"lead 0, just started", -10 * 1000, 0, {}, true},
      {"begun over a minute ago", -kJustBegunMs, 2, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call's id is "a" in each row, so a surfaced set holding "a" means this very call was
    // shown before.
    EXPECT_EQ(due_call({call_at("a", kNoon + c.start)}, kNoon, c.lead_minutes, c.surfaced).has_value(),
              c.due);
  }
}

TEST(CallSchedule, TheListHoldsCallsNotEndedWithin24Hours) {
  // With the default length of 30 minutes, "ended" finished half an hour before kNoon, while
  // "running" still has 20 minutes to go.
  const std::vector<Call> calls = {call_at("ended", kNoon - kHour), call_at("running", kNoon - 10 * kMinute),
                                   call_at("soon", kNoon + kHour), call_at("tomorrow", kNoon + 25 * kHour)};
  const auto listed = upcoming(calls, kNoon);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, "running");
  EXPECT_EQ(listed[1].id, "soon");
  // The running call is listed but is not the next one, as it has started already.
  EXPECT_EQ(next_call(calls, kNoon)->id, "soon");
}

// Calendars held in memory. A test changes the calls directly, and the watch learns of it at its
// next refresh or when the test invokes the stored handler.
class FakeSources final : public CalendarSources {
 public:
  std::vector<Call> calls;
  std::vector<CalendarInfo> found{{"cal", "Work", Origin::Desktop, true, std::nullopt}};
  std::function<void()> changed;
  // Settings in the order they came, so a test can check the latest with back().
  std::vector<WatchSettings> watched;

  void watch(const WatchSettings& settings) override { watched.push_back(settings); }
  std::vector<CalendarInfo> calendars() const override { return found; }
  std::vector<Call> calls_between(std::int64_t from, std::int64_t to) override {
    std::vector<Call> overlapping;
    for (const Call& c : calls) {
      // Overlap, not containment: a call that began before the range still counts while it runs.
      // One ending exactly at the start of the range, or starting exactly at its end, does not.
      if (c.start_ms < to && c.end_ms > from) overlapping.push_back(c);
    }
    return overlapping;
  }
  void on_changed(std::function<void()> handler) override { changed = std::move(handler); }
  void check_address(const std::string&, std::function<void(Status)> done) override { done(success()); }
};

class FakeLock final : public ScreenLock {
 public:
  bool is_locked = false;
  std::function<void()> changed;
  bool locked() const override { return is_locked; }
  void on_changed(std::function<void()> handler) override { changed = std::move(handler); }
  // The state changes before the handler runs, so a handler asking locked() sees the new value. A
  // handler must have been registered by then; a test that wants no notice writes is_locked
  // directly.
  void set(bool now) {
    is_locked = now;
    changed();
  }
};

// A watch on fakes, its clock set by hand, its state file in a folder of its own.
struct Rig {
  std::filesystem::path folder;
  // This pointer and the lock's point into objects the watch owns, so they are good for as long as
  // that watch lives; start() renews both.
  FakeSources* sources = nullptr;
  FakeLock* lock = nullptr;
  std::int64_t now = kNoon;
  std::vector<std::string> surfaced;
  std::vector<std::string> events;
  std::optional<Call> next;
  // Declared after the records its callbacks write to, so it is destroyed before them. The
  // callbacks hold this Rig's address, so a Rig must stay where it was made.
  std::unique_ptr<CallWatch> watch;

  // The page must hear "call-soon" before the window shows: a show alone
  // would restart every check, the camera's too.
  bool told_before_surfacing = false;

  explicit Rig(std::filesystem::path in) : folder(std::move(in)) { start(); }

  void start() {
    auto fake_sources = std::make_unique<FakeSources>();
    auto fake_lock = std::make_unique<FakeLock>();
    // On a restart the old watch, and with it the old sources, is still alive here, so its calls
    // can be copied. They must be taken before the pointer is replaced below.
    if (sources) fake_sources->calls = sources->calls;
    sources = fake_sources.get();
    lock = fake_lock.get();
    // The same state file is used each time, which is how a new watch knows what an earlier one
    // surfaced. The records in the Rig are not cleared, so counts run on across a restart.
    watch = std::make_unique<CallWatch>(
        std::move(fake_sources), std::move(fake_lock), SurfacedCalls(folder / "surfaced-calls.json"),
        WatchLinks{
            .emit = [this](const std::string& event, const Json&) { events.push_back(event); },
            .surface =
                [this](const Call& call) {
                  surfaced.push_back(call.id);
                  // Looks at the last event at the moment of surfacing; checking afterwards could
                  // not tell which came first.
                  told_before_surfacing = !events.empty() && events.back() == "call-soon";
                },
            .next_call = [this](const std::optional<Call>& call) { next = call; },
            .now_ms = [this] { return now; },
        });
  }
};

class CallWatchTest : public ::testing::Test {
 protected:
  // The watch runs on the main loop's thread, which the test then is.
  void SetUp() override {
    g_main_context_acquire(g_main_context_default());
    // GLib replaces the X's to make a fresh folder and returns a string the caller must free.
    gchar* made = g_dir_make_tmp("okaylight-calls-XXXXXX", nullptr);
    folder_ = made;
    g_free(made);
  }
  void TearDown() override {
    // The Rig is local to the test body, so its watch is gone before the folder is removed.
    std::filesystem::remove_all(folder_);
    g_main_context_release(g_main_context_default());
  }
  std::filesystem::path folder_;
};

TEST_F(CallWatchTest, NothingIsWatchedBeforeTheFirstSettings) {
  Rig rig(folder_);
  rig.sources->calls = {call_at("a", kNoon + kMinute)};
  rig.watch->refresh();
  EXPECT_TRUE(rig.surfaced.empty());
  EXPECT_EQ(rig.watch->upcoming()["calls"].size(), 0u);
}

TEST_F(CallWatchTest, SurfacesOnceAtTheLeadTimeEvenAcrossARestart) {
  Rig rig(folder_);
  rig.sources->calls = {call_at("a", kNoon + 10 * kMinute)};
  // Enabled, with a lead of 2 minutes; the last list holds the ids of calendars switched off. The
  // call starts in 10 minutes, so it is announced as next but not surfaced yet.
  rig.watch->set({true, 2, {}, {}});
  EXPECT_TRUE(rig.surfaced.empty());
  ASSERT_TRUE(rig.next);
  EXPECT_EQ(rig.next->id, "a");
  EXPECT_EQ(rig.events, std::vector<std::string>{"calls-changed"});

  // Exactly the lead moment: 10 minutes less 2.
  rig.now = kNoon + 8 * kMinute;
  rig.watch->refresh();
  EXPECT_EQ(rig.surfaced, std::vector<std::string>{"a"});
  EXPECT_EQ(rig.events.back(), "call-soon");
  EXPECT_TRUE(rig.told_before_surfacing);
  // The call is still within its lead time, so only the memory of having surfaced it keeps it from
  // showing twice.
  rig.watch->refresh();
  EXPECT_EQ(rig.surfaced.size(), 1u);

  rig.start();  // the program starts again
  rig.watch->set({true, 2, {}, {}});
  EXPECT_EQ(rig.surfaced.size(), 1u);
}

TEST_F(CallWatchTest, CallsDueTogetherAreEachSurfaced) {
  Rig rig(folder_);
  rig.sources->calls = {call_at("a", kNoon + kMinute), call_at("b", kNoon + kMinute)};
  // One pass must bring up both calls; no refresh follows that could pick up the second.
  rig.watch->set({true, 2, {}, {}});
  EXPECT_EQ(rig.surfaced, (std::vector<std::string>{"a", "b"}));
}

TEST_F(CallWatchTest, ALockedScreenWaitsForTheUnlockUnlessTheCallBegan) {
  Rig rig(folder_);
  rig.sources->calls = {call_at("a", kNoon + 2 * kMinute), call_at("b", kNoon + kHour)};
  rig.lock->is_locked = true;
  rig.watch->set({true, 2, {}, {}});
  EXPECT_TRUE(rig.surfaced.empty());
  // The unlock alone must surface "a"; there is no refresh in between.
  rig.lock->set(false);
  EXPECT_EQ(rig.surfaced, std::vector<std::string>{"a"});

  rig.lock->set(true);
  // One minute before "b" starts it is due, but the screen is locked. By the unlock it has been
  // running for kJustBegunMs, which is too long, so it is dropped and not shown late.
  rig.now = kNoon + kHour - kMinute;
  rig.watch->refresh();
  rig.now = kNoon + kHour + kJustBegunMs;
  rig.lock->set(false);
  EXPECT_EQ(rig.surfaced, std::vector<std::string>{"a"});
}

TEST_F(CallWatchTest, SwitchedOffCalendarsAndAWatchTurnedOffCountNothing) {
  Rig rig(folder_);
  rig.sources->calls = {call_at("a", kNoon + kMinute)};
  rig.watch->set({true, 2, {}, {"cal"}});
  EXPECT_TRUE(rig.surfaced.empty());
  const Json listed = rig.watch->upcoming();
  EXPECT_EQ(listed["calls"].size(), 0u);
  // A calendar switched off stays in the list, marked as such, though its calls are left out.
  EXPECT_EQ(listed["calendars"][0]["enabled"], false);

  rig.watch->set({false, 2, {}, {}});
  EXPECT_TRUE(rig.surfaced.empty());
  // The sources are told of the switch-off too, not just the watch itself.
  EXPECT_FALSE(rig.sources->watched.back().enabled);
}

TEST_F(CallWatchTest, AMovedCallIsFollowed) {
  Rig rig(folder_);
  rig.sources->calls = {call_at("a", kNoon + 30 * kMinute)};
  rig.watch->set({true, 5, {}, {}});
  // The moved call comes back under a new id, 4 minutes away and so inside the 5-minute lead. The
  // change handler alone must make the watch read the calls again.
  rig.sources->calls = {call_at("a2", kNoon + 4 * kMinute)};
  rig.sources->changed();
  EXPECT_EQ(rig.surfaced, std::vector<std::string>{"a2"});
  EXPECT_EQ(rig.watch->upcoming()["calls"][0]["id"], "a2");
}

}  // namespace
}  // namespace okaylight::calendar
