/*
 * Checks how command-line options select an action for the app and how environment variables set
 * its limits. Each action is followed from its option through parse_options() to its name and tray
 * menu entry, so the three spellings stay in step. The environment is passed in as a function,
 * which keeps the real one out of the result.
 */
#include "remote_actions/remote_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/options.hpp"

namespace okaylight {
namespace {

TEST(RemoteActionOptions, EachActionHasItsOptionAndMenuEntry) {
  struct Case {
    const char* option;
    RemoteAction action;
    const char* menu_entry;
  };
  const Case cases[] = {
      {"--preflight", RemoteAction::Preflight, "run"},
      {"--show", RemoteAction::Show, "show"},
      {"--settings", RemoteAction::Settings, "settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const auto parsed = parse_options({"--mock-media", c.option});
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().action, c.action);
    // Option and name must convert both ways: the action's name with two dashes in front gives
    // back the option that selected it.
    EXPECT_EQ("--" + std::string(action_name(c.action)), c.option);
    EXPECT_EQ(menu_entry_of(c.action), c.menu_entry);
  }
  EXPECT_FALSE(parse_options({}).value().action);
  // Repeating one action is accepted; two different ones are refused instead of letting the last
  // win.
  EXPECT_EQ(parse_options({"--show", "--show"}).value().action, RemoteAction::Show);
  EXPECT_EQ(parse_options({"--show", "--settings"}).error(),
            "choose one of --preflight, --show and --settings");
  EXPECT_EQ(parse_options({"--run"}).error(), "unknown option: --run");
  EXPECT_EQ(parse_options({"preflight"}).error(), "unknown option: preflight");
}

TEST(Options, TestLimitsComeFromTheEnvironment) {
  // Every name but the tray one answers 6000, which is also what turns the source census on below.
  const auto environment = [](const char* name) -> const char* {
    return std::string(name) == "OKAYLIGHT_TRAY_HOST_GRACE_MS" ? "3000" : "6000";
  };
  const Options options = parse_options({}, environment).value();
  EXPECT_EQ(options.tray_host_grace_ms, 3000u);
  EXPECT_EQ(options.unresponsive_limit, std::chrono::milliseconds(6000));
  const Options unset = parse_options({}, [](const char*) -> const char* { return nullptr; }).value();
  EXPECT_EQ(unset.tray_host_grace_ms, tray::kHostGraceMs);
  EXPECT_EQ(unset.unresponsive_limit, kUnresponsiveLimit);
  // The source census answers SIGUSR2 only when asked for: the signal
  // ends any other process.
  EXPECT_TRUE(options.source_census);
  EXPECT_FALSE(unset.source_census);
  EXPECT_FALSE(parse_options({}, [](const char*) -> const char* { return ""; }).value().source_census);
}

}  // namespace
}  // namespace okaylight
