/*
 * Checks how a shortcut text becomes a system-wide registration and how its press reaches the
 * program. The first tests drive GlobalShortcuts through a backend that answers inside the call
 * and logs accepted grabs and ungrabs, so results can be compared right after set_now. The portal
 * tests run the portal backend against a fake portal on a private bus. There the answer comes only
 * while the main loop turns, so they set a shortcut, turn the loop with run_until, then look at
 * the outcome and at the calls the portal recorded.
 */
#include "shortcut/shortcut.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fake_portal.hpp"

#include <optional>
#include <string>
#include <vector>

namespace okaylight {
namespace {

// Records what the system was asked to do; refuses keys in `taken`.
class FakeBackend final : public ShortcutBackend {
 public:
  explicit FakeBackend(std::vector<std::string>& log) : log_(log) {}
  // Refusals return before the log line, so a refused grab leaves no entry and the tests see just
  // the ungrab that came before it. An accepted one logs the modifier bits as a number, then the
  // key.
  void grab(const Accelerator& a, ShortcutDone done) override {
    if (a.key == "T") return done(failure("another application has taken it already"));
    if (a.key == "U") return done(failure(kShortcutsUnavailable));
    log_.push_back("grab " + std::to_string(a.modifiers) + " " + a.key);
    done(success());
  }
  void ungrab() override { log_.push_back("ungrab"); }

 private:
  std::vector<std::string>& log_;
};

// The outcome of a registration whose backend answers at once.
Status set_now(GlobalShortcuts& shortcuts, const std::optional<std::string>& accelerator) {
  // Starts empty so that a callback that never ran shows up as "no answer". The callback refers to
  // this local, so the helper fits only a backend that answers before set_global_shortcut returns.
  std::optional<Status> outcome;
  set_global_shortcut(shortcuts, accelerator, [&outcome](const Status& status) { outcome.emplace(status); });
  if (!outcome) return failure("no answer");
  return *outcome;
}

struct ShortcutFixture : ::testing::Test {
  // Declared before shortcuts: the backend keeps a reference to it, so it must be built first and
  // destroyed last.
  std::vector<std::string> log;
  GlobalShortcuts shortcuts{std::make_unique<FakeBackend>(log)};

  void register_default() {
    // A failed assertion here ends this helper, not the calling test. On success the log is
    // emptied, so later comparisons see only what the next change did.
    ASSERT_TRUE(set_now(shortcuts, "CmdOrCtrl+Shift+G").ok());
    log.clear();
  }
};

TEST_F(ShortcutFixture, NoneOrBlankTextLeavesNothingRegistered) {
  for (const std::optional<std::string>& text :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"   "}}) {
    register_default();
    EXPECT_TRUE(set_now(shortcuts, text).ok());
    // The ungrab belongs to the shortcut from register_default; no grab follows, since there is no
    // key to ask for.
    EXPECT_EQ(log, std::vector<std::string>{"ungrab"});
    EXPECT_FALSE(shortcuts.registered());
  }
}

TEST_F(ShortcutFixture, SpacesAndCaseRegisterTheSameShortcut) {
  register_default();
  EXPECT_TRUE(set_now(shortcuts, " cmdorctrl + shift + g ").ok());
  // The same shortcut is still released and grabbed afresh, with the key arriving as a capital G.
  EXPECT_EQ(log,
            (std::vector<std::string>{"ungrab", "grab " + std::to_string(kModControl | kModShift) + " G"}));
}

TEST_F(ShortcutFixture, RefusalLeavesNothingRegisteredAndSaysWhy) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Text that cannot be parsed is quoted as typed, while a refusal from the backend quotes the
  // normalised form. kShortcutsUnavailable comes through as it is, without the "Shortcut ... is
  // unavailable" wrapping.
  const Case cases[] = {
      {"Alt+A+B", "Shortcut \"Alt+A+B\" has more than one key (\"A\" and \"B\")"},
      {"G+Alt", "Shortcut \"G+Alt\" has the modifier \"Alt\" after its key; modifiers come first"},
      {"Alt+", "Shortcut \"Alt+\" has an empty part: a \"+\" needs a name on both sides"},
      {"Alt+F25", "Shortcut \"Alt+F25\" names an unknown key \"F25\""},
      {"Alt+T", "Shortcut \"Alt+T\" is unavailable: another application has taken it already"},
      // The refusal names the key in the desktop's words, not the stored form.
      {"cmdorctrl + shift + t",
       "Shortcut \"Ctrl+Shift+T\" is unavailable: another application has taken it already"},
      {"Alt+U", kShortcutsUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    register_default();
    const auto result = set_now(shortcuts, std::string(c.text));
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
  // If the release acted too, one key stroke would ask for two preflights.
  on_shortcut_event(ShortcutState::Released, show, emit);
  EXPECT_EQ(log, (std::vector<std::string>{"show", "run-preflight"}));
}

// The portal's side runs on a session bus of the test's own: a fake portal
// on one connection, the program's side on another, all answered on this
// thread's main loop.
class PortalShortcuts : public ::testing::Test {
 protected:
  using Answer = testing::FakePortal::Answer;

  PortalShortcuts() {
    g_test_dbus_up(dbus_);
    address_ = g_test_dbus_get_bus_address(dbus_);
    program_bus_.reset(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    shortcuts_ = std::make_unique<GlobalShortcuts>(make_portal_shortcut_backend(
        ref_object(program_bus_.get()), [this](ShortcutState state) { events_.push_back(state); }));
  }
  ~PortalShortcuts() override {
    // The backend's callback writes to events_ through this, so the shortcuts go first. The portal
    // follows, and settle lets their last messages pass while the connection and the bus still
    // exist.
    shortcuts_.reset();
    portal_.reset();
    settle();
    g_dbus_connection_close_sync(program_bus_.get(), nullptr, nullptr);
    program_bus_.reset();
    g_test_dbus_down(dbus_);
    g_object_unref(dbus_);
  }

  void start_portal(Answer answer) { portal_ = std::make_unique<testing::FakePortal>(address_, answer); }

  // Sets the shortcut; the answer lands in the returned slot later.
  std::shared_ptr<std::optional<Status>> set(const std::optional<std::string>& accelerator) {
    // Shared with the callback, because the answer may come after the calling frame is gone, even
    // during teardown.
    auto outcome = std::make_shared<std::optional<Status>>();
    set_global_shortcut(*shortcuts_, accelerator,
                        [outcome](const Status& status) { outcome->emplace(status); });
    return outcome;
  }

  // Runs the main loop until `done` holds; false after 10 s.
  static bool run_until(const std::function<bool()>& done) {
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done()) {
      if (g_get_monotonic_time() > deadline) return false;
      // The turn does not block, and the 1 ms sleep comes only when nothing was dispatched, so the
      // deadline is still checked on a silent bus.
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
  }
  // Lets the bus deliver what is under way.
  static void settle() {
    // A fifth of a second, spent in full. It serves to show that something does not arrive, where
    // there is no condition to wait for.
    const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 5;
    while (g_get_monotonic_time() < until)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }

  GTestDBus* dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  std::string address_;
  GObjectPtr<GDBusConnection> program_bus_;
  std::unique_ptr<testing::FakePortal> portal_;
  std::vector<ShortcutState> events_;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
};

TEST_F(PortalShortcuts, BindsWithoutWaitingAndFollowsItsSessionsActivations) {
  start_portal(Answer::Grant);
  const auto bound = set("CmdOrCtrl+Shift+G");
  // Nothing has turned the main loop yet, so a result here could not have come from the portal.
  EXPECT_FALSE(*bound) << "answered before the desktop did";
  ASSERT_TRUE(run_until([&] { return bound->has_value(); }));
  ASSERT_TRUE(bound->value().ok()) << bound->value().error();
  ASSERT_TRUE(shortcuts_->registered());
  const std::string session = portal_->session;
  EXPECT_EQ(portal_->calls, (std::vector<std::string>{
                                "CreateSession", "BindShortcuts " + session + " preflight CTRL+SHIFT+g"}));

  // Other sessions' and other shortcuts' signals pass by.
  portal_->press("/org/freedesktop/portal/desktop/session/1_99/other", "preflight", true);
  portal_->press(session, "something-else", true);
  portal_->press(session, "preflight", true);
  portal_->press(session, "preflight", false);
  // Stray events would count towards the two as well, so settle follows and the exact comparison
  // catches them.
  ASSERT_TRUE(run_until([&] { return events_.size() >= 2; }));
  settle();
  EXPECT_EQ(events_, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));

  // Switched off: the session closes and presses no longer arrive.
  const auto off = set(std::nullopt);
  // Switching off is answered before the loop turns; the Close call reaches the portal only later.
  ASSERT_TRUE(*off && off->value().ok());
  ASSERT_TRUE(run_until([&] { return portal_->calls.back() == "Close " + session; }));
  portal_->press(session, "preflight", true);
  settle();
  EXPECT_EQ(events_.size(), 2u);
}

TEST_F(PortalShortcuts, RefusalsSayWhyAndLeaveNothingBound) {
  struct Case {
    const char* name;
    std::optional<Answer> portal;
    std::string error;
    bool session_closed;
  };
  const Case cases[] = {
      {"the user cancels", Answer::Refuse,
       "Shortcut \"Ctrl+Shift+G\" is unavailable: the shortcut was not confirmed", true},
      {"a portal without global shortcuts", Answer::Missing, kShortcutsUnavailable, false},
      {"no portal at all", std::nullopt, kShortcutsUnavailable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.portal) start_portal(*c.portal);
    const auto bound = set("CmdOrCtrl+Shift+G");
    ASSERT_TRUE(run_until([&] { return bound->has_value(); }));
    ASSERT_FALSE(bound->value().ok());
    EXPECT_EQ(bound->value().error(), c.error);
    EXPECT_FALSE(shortcuts_->registered());
    // The flag also keeps portal_ from being read in the last case, where it is null.
    if (c.session_closed) {
      ASSERT_TRUE(run_until([&] { return portal_->calls.back() == "Close " + portal_->session; }));
    }
    // The next case needs a bus without this portal, so it is dropped and the bus gets time to
    // notice.
    portal_.reset();
    settle();
  }
}

TEST_F(PortalShortcuts, ANewShortcutReplacesOneTheDesktopHasNotAnswered) {
  start_portal(Answer::Never);
  const auto first = set("CmdOrCtrl+Shift+G");
  ASSERT_TRUE(run_until([&] { return portal_->calls.size() == 2; }));  // the dialog is open
  // Copied now, since the portal's session is read again below for the second registration.
  const std::string first_session = portal_->session;
  EXPECT_FALSE(*first);

  const auto second = set("Alt+Space");
  ASSERT_TRUE(*first) << "the replaced registration must be answered at once";
  EXPECT_EQ(first->value().error(), "A newer shortcut replaced this one before the desktop answered.");
  // Two calls came from the first registration, so three more are due. The old session's Close at
  // index 2 must come before the new BindShortcuts at index 4.
  ASSERT_TRUE(run_until([&] { return portal_->calls.size() == 5; }));
  EXPECT_EQ(portal_->calls[2], "Close " + first_session);
  EXPECT_EQ(portal_->calls[4], "BindShortcuts " + portal_->session + " preflight ALT+space");
  EXPECT_FALSE(*second);
  EXPECT_FALSE(shortcuts_->registered());
}

}  // namespace
}  // namespace okaylight
