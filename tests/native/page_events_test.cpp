#include "shell/page_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace okaylight {
namespace {

struct Recorder {
  std::vector<std::string> log;
  PageEvents events{[this](const std::string& event, const Json& payload) {
                      log.push_back(event + (payload.is_null() ? "" : " " + payload.dump()));
                    },
                    [this] { log.push_back("wake"); }};
};

TEST(PageEvents, HeldUntilThePageListensOnlyTheLatestGoesAndADownPageIsWoken) {
  Recorder r;
  // Before the page first listens: held, the latest wins, nothing to wake.
  r.events.emit("open-settings", nullptr);
  r.events.emit("run-preflight", nullptr);
  EXPECT_TRUE(r.log.empty());
  r.events.page_ready();
  r.events.page_ready();
  EXPECT_EQ(r.log, std::vector<std::string>{"run-preflight"});

  r.log.clear();
  r.events.emit("call-soon", Json{{"id", "a"}});
  EXPECT_EQ(r.log, std::vector<std::string>{R"(call-soon {"id":"a"})"});

  // The web process ended: an event wakes the page instead of waiting out
  // the back-off, and reaches the reloaded page once it listens.
  r.log.clear();
  r.events.page_down();
  EXPECT_FALSE(r.events.ready());
  r.events.emit("run-preflight", nullptr);
  EXPECT_EQ(r.log, std::vector<std::string>{"wake"});
  r.events.page_ready();
  EXPECT_EQ(r.log, (std::vector<std::string>{"wake", "run-preflight"}));

  // Let go on purpose: held without waking; the show wakes the page.
  r.log.clear();
  r.events.page_down(false);
  r.events.emit("calls-changed", nullptr);
  r.events.emit("call-soon", nullptr);
  EXPECT_TRUE(r.log.empty());
  r.events.page_ready();
  EXPECT_EQ(r.log, std::vector<std::string>{"call-soon"});
}

}  // namespace
}  // namespace okaylight
