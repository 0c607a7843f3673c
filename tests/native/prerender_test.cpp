#include "shell/prerender.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace okaylight {
namespace {

using namespace std::chrono_literals;
using Steps = std::vector<std::string>;

// Records what the prerender does to the view and tells the page, in order.
class PrerenderSteps : public ::testing::Test {
 protected:
  Prerender make(std::chrono::milliseconds limit = kPrerenderLimit) {
    return Prerender(
        Prerender::Stage{[this] { steps.push_back("lend"); }, [this] { steps.push_back("home"); }},
        [this] { steps.push_back("tell page: ended"); }, limit);
  }

  Steps steps;
};

TEST_F(PrerenderSteps, PaintsOnceWhileHiddenAndTellsThePageOnlyAtTheRealShow) {
  Prerender prerender = make();
  EXPECT_TRUE(prerender.begin(false));
  EXPECT_TRUE(prerender.lent());
  EXPECT_FALSE(prerender.begin(false));  // one at a time
  prerender.painted();
  prerender.painted();
  EXPECT_FALSE(prerender.lent());
  EXPECT_EQ(steps, (Steps{"lend", "home"}));
  // The page, hidden again, still holds its checks: it hears of the end
  // when the window is shown, once.
  prerender.before_show();
  prerender.before_show();
  EXPECT_EQ(steps, (Steps{"lend", "home", "tell page: ended"}));
}

TEST_F(PrerenderSteps, AShowDuringThePrerenderBringsTheViewHomeBeforeThePageHears) {
  Prerender prerender = make();
  ASSERT_TRUE(prerender.begin(false));
  prerender.before_show();
  prerender.painted();  // the page's late answer changes nothing
  EXPECT_EQ(steps, (Steps{"lend", "home", "tell page: ended"}));
}

TEST_F(PrerenderSteps, NothingForAVisibleWindow) {
  Prerender prerender = make();
  EXPECT_FALSE(prerender.begin(true));
  prerender.painted();
  prerender.before_show();
  EXPECT_TRUE(steps.empty());
}

TEST_F(PrerenderSteps, APageThatNeverAnswersGetsItsViewBackAtTheLimit) {
  Prerender prerender = make(20ms);
  ASSERT_TRUE(prerender.begin(false));
  const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (prerender.lent() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(steps, (Steps{"lend", "home"}));
  // A reloaded page (its web process ended) may ask again.
  EXPECT_TRUE(prerender.begin(false));
  prerender.painted();
  prerender.before_show();
  EXPECT_EQ(steps, (Steps{"lend", "home", "lend", "home", "tell page: ended"}));
}

TEST_F(PrerenderSteps, APageThatEndsDuringThePrerenderGetsItsViewBackAtOnce) {
  Prerender prerender = make();
  ASSERT_TRUE(prerender.begin(false));
  prerender.page_gone();
  EXPECT_FALSE(prerender.lent());
  // The reloaded page never heard of that prerender; it may ask anew.
  prerender.before_show();
  EXPECT_EQ(steps, (Steps{"lend", "home"}));
  EXPECT_TRUE(prerender.begin(false));
}

}  // namespace
}  // namespace okaylight
