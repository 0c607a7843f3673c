/*
 * Tests switching start at login on and off, at two levels. A fake entry checks how
 * autostart::enabled and autostart::set turn an entry's answers into results and messages.
 * XdgLoginEntry is then run against real files in a temporary tree, where the tests check the
 * desktop entry's text, permissions, escaping and on/off keys. Some checks hand the file to
 * outside readers, desktop-file-validate and GLib, so that the writer is not judged by its own
 * reader alone.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include "autostart/autostart.hpp"
#include "autostart/linux/xdg_login_entry.hpp"
#include "base/linux_files.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;
namespace fs = std::filesystem;

// A login entry as a script gives it, recording the changes asked for.
class FakeLoginEntry final : public autostart::LoginEntry {
 public:
  bool says_in_force = false;
  // Returned by write and remove alike, so one setting scripts either direction.
  autostart::EntryChange outcome = autostart::EntryChange::done;
  std::vector<std::string> changes;

  // Answers from the script alone: write and remove do not alter it.
  bool in_force() override { return says_in_force; }
  autostart::EntryChange write() override { return change("write"); }
  autostart::EntryChange remove() override { return change("remove"); }

 private:
  autostart::EntryChange change(const char* what) {
    // Recorded whatever the outcome, so refused attempts show up in changes too.
    changes.push_back(what);
    return outcome;
  }
};

TEST(Autostart, EnabledWhenTheEntryIsInForce) {
  // Both values are tried, so a constant answer would fail.
  for (const bool in_force : {true, false}) {
    FakeLoginEntry entry;
    entry.says_in_force = in_force;
    EXPECT_EQ(autostart::enabled(entry), in_force);
  }
}

TEST(Autostart, SetWritesOrRemovesAndNamesItsFailures) {
  using autostart::EntryChange;
  struct Case {
    EntryChange outcome;
    bool enable;
    // Nullopt means that set must succeed.
    std::optional<std::string> error;
    std::vector<std::string> changes;
  };
  const std::vector<Case> cases = {
      {EntryChange::done, true, std::nullopt, {"write"}},
      {EntryChange::done, false, std::nullopt, {"remove"}},
      {EntryChange::refused, true, "Could not change the login item", {"write"}},
      {EntryChange::refused, false, "Could not change the login item", {"remove"}},
      {EntryChange::unavailable, true, "Login items are unavailable on this system", {"write"}},
      {EntryChange::unavailable, false, "Login items are unavailable on this system", {"remove"}},
  };
  for (const Case& c : cases) {
    // The trace is the outcome's number followed by 1 for enable or 0 for disable.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.outcome)) + std::to_string(c.enable));
    FakeLoginEntry entry;
    entry.outcome = c.outcome;
    const Status outcome = autostart::set(entry, c.enable);
    EXPECT_EQ(outcome.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(outcome.error(), *c.error);
    }
    // Exactly one call is expected even after a failure: no retry and no attempt to undo.
    EXPECT_EQ(entry.changes, c.changes);
  }
}

TEST(XdgAutostart, TheRunningExecutableIsAbsolute) {
  const std::optional<fs::path> executable = linux_files::running_executable();
  ASSERT_TRUE(executable);
  EXPECT_TRUE(executable->is_absolute());
  // Compares the files themselves rather than their paths, following the /proc link.
  EXPECT_TRUE(fs::equivalent(*executable, "/proc/self/exe"));
}

// The start of an entry some desktop tool wrote.
constexpr const char* kForeignEntry = "[Desktop Entry]\nType=Application\nName=Okaylight\nExec=okaylight\n";

// The tree must stay declared before entry, whose initialiser uses it. The entry from login()
// holds lambdas that capture this, so the fixture must outlive it and stay in place; they read
// executable when called, which lets a test change the path first.
struct EntryFixture {
  FixtureTree tree;
  fs::path executable = "/opt/okaylight/bin/okaylight";
  fs::path entry = tree / "config/autostart/app.okaylight.Okaylight.desktop";

  XdgLoginEntry login() {
    return XdgLoginEntry([this] { return std::optional<fs::path>(tree / "config"); },
                         [this] { return std::optional<fs::path>(executable); });
  }
};

TEST(XdgAutostart, RegistersRemovesAndReportsTheEntry) {
  EntryFixture fixture;
  XdgLoginEntry login = fixture.login();
  EXPECT_FALSE(autostart::enabled(login));

  ASSERT_TRUE(autostart::set(login, true).ok());
  EXPECT_TRUE(autostart::enabled(login));
  const std::optional<std::string> text = linux_files::read_text(fixture.entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exec=\"/opt/okaylight/bin/okaylight\"\n"), std::string::npos) << *text;
  // Written whole through a temporary file that is renamed over the entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(fixture.entry.parent_path()), fs::directory_iterator()), 1);
  // Mode 0644 exactly. A temporary file is often created readable by its owner alone, and a rename
  // would carry that mode over to the entry.
  EXPECT_EQ(fs::status(fixture.entry).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  ASSERT_TRUE(autostart::set(login, true).ok());  // again: the same entry
  EXPECT_TRUE(autostart::enabled(login));

  ASSERT_TRUE(autostart::set(login, false).ok());
  EXPECT_FALSE(fs::exists(fixture.entry));
  EXPECT_FALSE(autostart::enabled(login));
  EXPECT_TRUE(autostart::set(login, false).ok());  // nothing left to remove
}

TEST(XdgAutostart, TheWrittenEntryIsAValidDesktopEntry) {
  gchar* validator = g_find_program_in_path("desktop-file-validate");
  if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed";
  EntryFixture fixture;
  // One path with a space, a dollar sign, a percent sign and a double quote, each of which needs
  // care in an Exec line.
  fixture.executable = "/opt/Okay Light/$bin/100%/okay\"light";
  XdgLoginEntry login = fixture.login();
  ASSERT_TRUE(autostart::set(login, true).ok());
  const std::optional<std::string> text = linux_files::read_text(fixture.entry);
  ASSERT_TRUE(text);
  // Two layers of escaping show here. Quoting the argument turns $ into \$ and the inner quote
  // into \", then the key file's string rule doubles each backslash. The percent sign is doubled
  // because a single one starts a field code.
  EXPECT_NE(text->find("Exec=\"/opt/Okay Light/\\\\$bin/100%%/okay\\\\\"light\"\n"), std::string::npos)
      << *text;

  gchar* argv[] = {validator, const_cast<gchar*>(fixture.entry.c_str()), nullptr};
  gchar* output = nullptr;
  gint wait_status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &output,
                           nullptr, &wait_status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(wait_status, nullptr)) << output;
  // A zero exit status is not enough: anything printed, even a mere warning, fails the test.
  EXPECT_STREQ(output, "");
  g_free(output);
  g_free(validator);
}

TEST(XdgAutostart, EntriesSwitchedOffOrBrokenAreNotInForce) {
  struct Case {
    const char* keys;
    bool in_force;
  };
  // Either key can switch the entry off, and neither can override the other. Only the listed off
  // values count: "Hidden=maybe" and "X-GNOME-Autostart-enabled=no" leave the entry on.
  const std::vector<Case> cases = {
      {"", true},
      {"Hidden=true\n", false},
      {"Hidden=false\n", true},
      {"Hidden=maybe\n", true},
      {"X-GNOME-Autostart-enabled=false\n", false},
      {"X-GNOME-Autostart-enabled=0\n", false},
      {"X-GNOME-Autostart-enabled=true\n", true},
      {"X-GNOME-Autostart-enabled=no\n", true},
      {"Hidden=false\nX-GNOME-Autostart-enabled=false\n", false},
      {"Hidden=true\nX-GNOME-Autostart-enabled=true\n", false},
      {"Hidden=true\nX-GNOME-Autostart-enabled=false\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The foreign entry has a single group and ends in a newline, so appended keys land in
    // [Desktop Entry].
    EXPECT_EQ(entry_in_force(std::string(kForeignEntry) + c.keys), c.in_force);
  }
  EXPECT_FALSE(entry_in_force("this is not a key file\n"));
}

// Switching on replaces whatever entry is there with one that is on for
// every desktop.
TEST(XdgAutostart, SwitchingOnReplacesAnEntrySwitchedOffOrBroken) {
  for (const std::string& text : {std::string(kForeignEntry) + "Hidden=true\n",
                                  std::string(kForeignEntry) + "X-GNOME-Autostart-enabled=false\n",
                                  std::string("this is not a key file\n")}) {
    SCOPED_TRACE(text);
    EntryFixture fixture;
    fixture.tree.write("config/autostart/app.okaylight.Okaylight.desktop", text);
    XdgLoginEntry login = fixture.login();
    EXPECT_FALSE(autostart::enabled(login));
    ASSERT_TRUE(autostart::set(login, true).ok());
    EXPECT_TRUE(autostart::enabled(login));
    const std::string written = linux_files::read_text(fixture.entry).value_or("");
    // Searches for the key names, not their values, so even a harmless "Hidden=false" left behind
    // would fail.
    EXPECT_EQ(written.find("Hidden"), std::string::npos) << written;
    EXPECT_EQ(written.find("X-GNOME-Autostart-enabled"), std::string::npos) << written;
  }
}

// The settings file lives in GLib's configuration folder; the entry follows
// the same rule even where another reading of the variables would differ,
// as with a relative XDG_CONFIG_HOME. GLib reads the variables once per
// process, so the check runs in a process of its own.
TEST(XdgAutostartDeathTest, TheEntryGoesWhereTheSettingsGo) {
  // This style starts the test binary afresh for the child instead of only forking, so folders
  // GLib cached during earlier tests are not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FixtureTree tree;
  const auto entry_beside_settings = [&tree] {
    tree.folder("home");
    // The relative configuration path resolves against the working directory, so this keeps the
    // files inside the tree. Status 2 tells a failed setup from a failed check, which exits with
    // 1.
    if (chdir(tree.root().c_str()) != 0) std::exit(2);
    setenv("HOME", (tree / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // No folder source is passed, unlike in EntryFixture, so the choice of folder under test is
    // XdgLoginEntry's own.
    XdgLoginEntry login({}, [] { return std::optional<fs::path>("/opt/okaylight/bin/okaylight"); });
    const bool written = autostart::set(login, true).ok();
    const fs::path settings_folder = g_get_user_config_dir();
    std::exit(written && fs::exists(settings_folder / "autostart/app.okaylight.Okaylight.desktop") &&
                      autostart::enabled(login)
                  ? 0
                  : 1);
  };
  EXPECT_EXIT(entry_beside_settings(), testing::ExitedWithCode(0), "");
}

TEST(XdgAutostart, FailuresReachTheCaller) {
  {
    // With no configuration folder known, the entry reads as off and switching it on reports login
    // items as unavailable, not as refused.
    XdgLoginEntry login([] { return std::optional<fs::path>(); },
                        [] { return std::optional<fs::path>("/bin/true"); });
    EXPECT_FALSE(autostart::enabled(login));
    EXPECT_EQ(autostart::set(login, true).error(), "Login items are unavailable on this system");
  }
  {
    EntryFixture fixture;
    // A plain file in the folder's place blocks the write even for root, which permission bits
    // would not.
    fixture.tree.write("config/autostart", "a file where the folder belongs");
    XdgLoginEntry login = fixture.login();
    EXPECT_EQ(autostart::set(login, true).error(), "Could not change the login item");
  }
  {
    EntryFixture fixture;
    // The entry's path is a folder with something in it, so it cannot be removed as a file or as
    // an empty folder.
    fixture.tree.folder("config/autostart/app.okaylight.Okaylight.desktop/inside");
    XdgLoginEntry login = fixture.login();
    EXPECT_EQ(autostart::set(login, false).error(), "Could not change the login item");
  }
}

// The desktop starts what the entry names even when the path needs every
// kind of escape: launched through GLib's own desktop-entry reader. (Not
// with a % in the path: GLib looks for the program before undoing the
// doubled %%, and refuses such an entry.)
TEST(XdgAutostart, ExecStartsTheExecutableWhateverItsPath) {
  EntryFixture fixture;
  const std::string folder = "bin dir \"q\" 'single' $HOME `cmd` \\back\\ ;&|<>*?#()~\ttab\nline";
  fixture.executable = fixture.tree / folder / "okaylight";
  const fs::path marker = fixture.tree / "started";
  // The script writes the path it was started by. The printf adds no newline, so the marker can be
  // compared exactly; it lies outside the oddly named folder to keep the script's own quoting
  // simple.
  fixture.tree.write(folder + "/okaylight", "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n");
  fs::permissions(fixture.executable, fs::perms::owner_all);
  XdgLoginEntry login = fixture.login();
  ASSERT_TRUE(autostart::set(login, true).ok());

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(fixture.entry.c_str());
  ASSERT_NE(info, nullptr);
  GError* error = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  EXPECT_TRUE(launched) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(info);

  // Launching does not wait for the program, so the test polls for the marker every 20 ms for up
  // to 30 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The shell creates the marker before printf fills it, so the file can exist while still empty;
  // the pause gives the write time to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(linux_files::read_text(marker), std::optional<std::string>(fixture.executable.string()));
}

}  // namespace
}  // namespace okaylight
