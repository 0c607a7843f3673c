#include "shortcut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace okaylight {
namespace {

// Records what the system was asked to do; refuses keys in `taken`.
class FakeBackend final : public ShortcutBackend {
 public:
  explicit FakeBackend(std::vector<std::string>& log) : log_(log) {}
  Status grab(const Accelerator& a) override {
    if (a.key == "T") return failure("another application has taken it already");
    log_.push_back("grab " + std::to_string(a.modifiers) + " " + a.key);
    return success();
  }
  void ungrab() override { log_.push_back("ungrab"); }

 private:
  std::vector<std::string>& log_;
};

struct ShortcutFixture : ::testing::Test {
  std::vector<std::string> log;
  GlobalShortcuts shortcuts{std::make_unique<FakeBackend>(log)};

  void register_default() {
    ASSERT_TRUE(set_global_shortcut(shortcuts, "CmdOrCtrl+Shift+G").ok());
    log.clear();
  }
};

TEST_F(ShortcutFixture, NoneOrBlankTextLeavesNothingRegistered) {
  for (const std::optional<std::string>& text :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"   "}}) {
    register_default();
    EXPECT_TRUE(set_global_shortcut(shortcuts, text).ok());
    EXPECT_EQ(log, std::vector<std::string>{"ungrab"});
    EXPECT_FALSE(shortcuts.registered());
  }
}

TEST_F(ShortcutFixture, SpacesAndCaseRegisterTheSameShortcut) {
  register_default();
  EXPECT_TRUE(set_global_shortcut(shortcuts, " cmdorctrl + shift + g ").ok());
  EXPECT_EQ(log, (std::vector<std::string>{"ungrab", "grab " + std::to_string(kModControl | kModShift) + " G"}));
}

TEST_F(ShortcutFixture, RefusalLeavesNothingRegisteredAndSaysWhy) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Alt+A+B", "Shortcut \"Alt+A+B\" has more than one key (\"A\" and \"B\")"},
      {"G+Alt", "Shortcut \"G+Alt\" has the modifier \"Alt\" after its key; modifiers come first"},
      {"Alt+", "Shortcut \"Alt+\" has an empty part: a \"+\" needs a name on both sides"},
      {"Alt+F25", "Shortcut \"Alt+F25\" names an unknown key \"F25\""},
      {"Alt+T", "Shortcut \"Alt+T\" is unavailable: another application has taken it already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    register_default();
    const auto result = set_global_shortcut(shortcuts, std::string(c.text));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(log, std::vector<std::string>{"ungrab"});  // the old one is gone and not restored
    EXPECT_FALSE(shortcuts.registered());
  }
}

TEST(ShortcutPress, PressShowsThenAsksForAPreflightReleaseDoesNothing) {
  std::vector<std::string> log;
  const auto show = [&] { log.push_back("show"); };
  const auto emit = [&] { log.push_back("run-preflight"); };
  on_shortcut_event(ShortcutState::Pressed, show, emit);
  on_shortcut_event(ShortcutState::Released, show, emit);
  EXPECT_EQ(log, (std::vector<std::string>{"show", "run-preflight"}));
}

}  // namespace
}  // namespace okaylight
