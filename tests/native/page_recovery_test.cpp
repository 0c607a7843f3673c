#include "shell/page_recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace okaylight {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ReloadBackoff, DoublesWhileEndsFollowEachOtherAndStartsAfreshOnceStable) {
  struct Step {
    seconds at;  // when the web process ends, from the first end
    milliseconds delay;
  };
  const std::vector<Step> steps = {
      {seconds(0), milliseconds(1000)},  // first end: reload after a second
      {seconds(2), milliseconds(2000)},  // ended again a second after the reload
      {seconds(5), milliseconds(4000)},    {seconds(10), milliseconds(8000)},
      {seconds(19), milliseconds(16000)},  {seconds(36), milliseconds(32000)},
      {seconds(69), milliseconds(60000)},   // capped at a minute
      {seconds(130), milliseconds(60000)},  // a crash loop settles on one reload a minute
      {seconds(250), milliseconds(1000)},   // a minute without an end after the reload: afresh
      {seconds(310), milliseconds(2000)},   // just short of a stable minute after that reload
  };
  ReloadBackoff backoff;
  const ReloadBackoff::Clock::time_point start{};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at.count());
    EXPECT_EQ(backoff.next_delay(start + step.at), step.delay);
  }
}

TEST(ReloadBackoff, APageThatSettledMakesTheNextEndAFirstOne) {
  ReloadBackoff backoff;
  const ReloadBackoff::Clock::time_point start{};
  EXPECT_EQ(backoff.next_delay(start), milliseconds(1000));
  EXPECT_EQ(backoff.next_delay(start + seconds(2)), milliseconds(2000));
  backoff.reset();  // the reloaded page loaded its settings
  EXPECT_EQ(backoff.next_delay(start + seconds(5)), milliseconds(1000));
}

TEST(UnresponsiveLimit, TakesAPositiveNumberOfMillisecondsAndOtherwiseTheDefault) {
  struct Case {
    const char* configured;
    milliseconds limit;
  };
  const std::vector<Case> cases = {
      {"4000", milliseconds(4000)},
      {nullptr, kUnresponsiveLimit},
      {"", kUnresponsiveLimit},
      {"0", kUnresponsiveLimit},  // would end every process WebKit finds slow at once
      {"-5", kUnresponsiveLimit},
      {"3 s", kUnresponsiveLimit},
      {"99999999999999999999", kUnresponsiveLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured ? c.configured : "(unset)");
    EXPECT_EQ(unresponsive_limit(c.configured), c.limit);
  }
}

}  // namespace
}  // namespace okaylight
