/*
 * Checks when the page of a hidden window is let go, using real timers on the default GLib main
 * context. The tests feed a PageRest ready, shown, hidden and down events, run the loop past the
 * delay, and compare the `release` and `wake` callbacks in the order they arrived. The last test
 * covers how the delay itself is chosen from its setting.
 */
#include "shell/page_rest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace okaylight {
namespace {

using namespace std::chrono_literals;
using Steps = std::vector<std::string>;

constexpr std::chrono::milliseconds kDelay = 30ms;

// Runs the main loop for `time`: long enough for any rest timer of kDelay.
void run_for(std::chrono::milliseconds time) {
  // GLib's clock counts microseconds, so 30ms becomes 30000. Iterations don't block: with no timer
  // pending, a blocking one could wait long past the end.
  const gint64 until = g_get_monotonic_time() + std::chrono::microseconds(time).count();
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

TEST(PageRest, LetsThePageGoOnlyAfterTheDelayHiddenWithThePageListening) {
  struct Case {
    const char* name;
    std::vector<std::string> events;  // what happens, in order, before the delay runs out
    bool may_release;
    Steps expected;
  };
  // The window counts as hidden from construction: the first case releases without any hidden
  // event.
  const std::vector<Case> cases = {
      {"hidden since start, page ready", {"ready"}, true, {"release"}},
      {"page still loading", {}, true, {}},
      {"shown", {"ready", "shown"}, true, {"wake"}},
      {"shown, then hidden again", {"ready", "shown", "hidden"}, true, {"wake", "release"}},
      {"the page ended meanwhile (a crash)", {"ready", "down"}, true, {}},
      {"the page asked to stay (a prerender runs)", {"ready"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Steps steps;
    PageRest rest(PageRest::Page{.may_release = [&c] { return c.may_release; },
                                 .release = [&steps] { steps.push_back("release"); },
                                 .wake = [&steps] { steps.push_back("wake"); }},
                  kDelay);
    for (const std::string& event : c.events) {
      if (event == "ready") rest.page_ready();
      if (event == "shown") rest.window_shown();
      if (event == "hidden") rest.window_hidden();
      if (event == "down") rest.page_down();
    }
    run_for(kDelay * 4);
    EXPECT_EQ(steps, c.expected);
  }
}

TEST(PageRest, APageKeptOnceIsAskedAgainADelayLaterAndLetGoOnceOnly) {
  Steps steps;
  bool may_release = false;
  PageRest rest(PageRest::Page{.may_release = [&may_release] { return may_release; },
                               .release = [&steps] { steps.push_back("release"); },
                               .wake = [&steps] { steps.push_back("wake"); }},
                kDelay);
  rest.page_ready();
  run_for(kDelay * 2);
  EXPECT_TRUE(steps.empty());
  may_release = true;
  run_for(kDelay * 4);
  // Several delays fit into the 120ms run, so one entry also shows that a release isn't repeated
  // while the window stays hidden.
  EXPECT_EQ(steps, Steps{"release"});
  // The show wakes it; hidden again, it goes again only once it is back.
  rest.window_shown();
  // The release ended the earlier readiness, so hiding alone lets nothing go, however long the
  // loop runs.
  rest.window_hidden();
  run_for(kDelay * 4);
  EXPECT_EQ(steps, (Steps{"release", "wake"}));
  rest.page_ready();
  run_for(kDelay * 4);
  EXPECT_EQ(steps, (Steps{"release", "wake", "release"}));
}

TEST(RestDelay, APositiveNumberOfMillisecondsElseTheDefaultAndNoneUnderWebDriver) {
  struct Case {
    const char* configured;
    bool automation;
    std::optional<std::chrono::milliseconds> delay;
  };
  // Text that isn't wholly a positive number counts as unset. So `-1` under automation gives no
  // delay at all, while a valid `3000` still applies there.
  const std::vector<Case> cases = {
      {"3000", false, 3000ms},       {"3000", true, 3000ms},   {nullptr, false, kRestDelay},
      {nullptr, true, std::nullopt}, {"0", false, kRestDelay}, {"-1", true, std::nullopt},
      {"1 min", false, kRestDelay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configured ? c.configured : "(unset)") + (c.automation ? ", WebDriver" : ""));
    EXPECT_EQ(rest_delay(c.configured, c.automation), c.delay);
  }
}

}  // namespace
}  // namespace okaylight
