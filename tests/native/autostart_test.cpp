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

#include "autostart.hpp"
#include "platform/linux/sysfs_files.hpp"
#include "platform/linux/xdg_autostart.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;
namespace fs = std::filesystem;

// A login-item facility that answers from a script and records changes.
class ScriptedLoginItems final : public autostart::LoginItemSystem {
 public:
  bool has_service = true;
  autostart::ServiceStatus status = autostart::ServiceStatus::not_registered;
  bool accepts_changes = true;
  std::vector<std::string> changes;

  std::unique_ptr<autostart::LoginService> main_service() override {
    if (!has_service) return nullptr;
    return std::make_unique<Service>(*this);
  }

 private:
  struct Service final : autostart::LoginService {
    explicit Service(ScriptedLoginItems& owner) : owner(owner) {}
    autostart::ServiceStatus status() override { return owner.status; }
    bool register_item() override { return change("register"); }
    bool unregister_item() override { return change("unregister"); }
    bool change(const char* what) {
      owner.changes.push_back(what);
      return owner.accepts_changes;
    }
    ScriptedLoginItems& owner;
  };
};

TEST(Autostart, EnabledOnlyWhenTheItemIsInForce) {
  using autostart::ServiceStatus;
  const std::vector<std::pair<ServiceStatus, bool>> cases = {
      {ServiceStatus::enabled, true},
      {ServiceStatus::not_registered, false},
      {ServiceStatus::requires_approval, false},
      {ServiceStatus::not_found, false},
  };
  for (const auto& [status, expected] : cases) {
    ScriptedLoginItems items;
    items.status = status;
    EXPECT_EQ(autostart::enabled(items), expected) << static_cast<int>(status);
  }
  ScriptedLoginItems none;
  none.has_service = false;
  none.status = ServiceStatus::enabled;
  EXPECT_FALSE(autostart::enabled(none));
}

TEST(Autostart, SetRegistersOrRemovesAndNamesItsFailures) {
  struct Case {
    bool has_service;
    bool accepts;
    bool enable;
    std::optional<std::string> error;
    std::vector<std::string> changes;
  };
  const std::vector<Case> cases = {
      {true, true, true, std::nullopt, {"register"}},
      {true, true, false, std::nullopt, {"unregister"}},
      {true, false, true, "Could not change the login item", {"register"}},
      {true, false, false, "Could not change the login item", {"unregister"}},
      {false, true, true, "Login items are unavailable on this system", {}},
      {false, true, false, "Login items are unavailable on this system", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.has_service) + std::to_string(c.accepts) + std::to_string(c.enable));
    ScriptedLoginItems items;
    items.has_service = c.has_service;
    items.accepts_changes = c.accepts;
    const Status outcome = autostart::set(items, c.enable);
    EXPECT_EQ(outcome.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(outcome.error(), *c.error);
    }
    EXPECT_EQ(items.changes, c.changes);
  }
}

TEST(XdgAutostart, TheRunningExecutableIsAbsolute) {
  const std::optional<fs::path> executable = running_executable();
  ASSERT_TRUE(executable);
  EXPECT_TRUE(executable->is_absolute());
  EXPECT_TRUE(fs::equivalent(*executable, "/proc/self/exe"));
}

struct EntryFixture {
  FixtureTree tree;
  fs::path executable = "/opt/okaylight/bin/okaylight";
  fs::path entry = tree / "config/autostart/app.okaylight.Okaylight.desktop";

  XdgAutostart items() {
    return XdgAutostart([this] { return std::optional<fs::path>(tree / "config"); },
                        [this] { return std::optional<fs::path>(executable); });
  }
};

TEST(XdgAutostart, RegistersRemovesAndReportsTheEntry) {
  EntryFixture fixture;
  XdgAutostart items = fixture.items();
  EXPECT_FALSE(autostart::enabled(items));

  ASSERT_TRUE(autostart::set(items, true).ok());
  EXPECT_TRUE(autostart::enabled(items));
  const std::optional<std::string> text = linux_files::read_text(fixture.entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exec=\"/opt/okaylight/bin/okaylight\"\n"), std::string::npos) << *text;
  // Written whole through a temporary file that is renamed over the entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(fixture.entry.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(fixture.entry).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  ASSERT_TRUE(autostart::set(items, true).ok());  // again: the same entry
  EXPECT_TRUE(autostart::enabled(items));

  ASSERT_TRUE(autostart::set(items, false).ok());
  EXPECT_FALSE(fs::exists(fixture.entry));
  EXPECT_FALSE(autostart::enabled(items));
  EXPECT_TRUE(autostart::set(items, false).ok());  // nothing left to remove
}

TEST(XdgAutostart, TheWrittenEntryIsAValidDesktopEntry) {
  gchar* validator = g_find_program_in_path("desktop-file-validate");
  if (!validator) GTEST_SKIP() << "desktop-file-validate is not installed";
  EntryFixture fixture;
  fixture.executable = "/opt/Okay Light/$bin/100%/okay\"light";
  XdgAutostart items = fixture.items();
  ASSERT_TRUE(autostart::set(items, true).ok());
  const std::optional<std::string> text = linux_files::read_text(fixture.entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exec=\"/opt/Okay Light/\\\\$bin/100%%/okay\\\\\"light\"\n"), std::string::npos) << *text;

  gchar* argv[] = {validator, const_cast<gchar*>(fixture.entry.c_str()), nullptr};
  gchar* output = nullptr;
  gint wait_status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &output, nullptr,
                           &wait_status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(wait_status, nullptr)) << output;
  EXPECT_STREQ(output, "");
  g_free(output);
  g_free(validator);
}

TEST(XdgAutostart, EntriesSwitchedOffOrBrokenAreNotInForce) {
  struct Case {
    const char* keys;
    bool in_force;
  };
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
    EntryFixture fixture;
    fixture.tree.write("config/autostart/app.okaylight.Okaylight.desktop",
                       std::string("[Desktop Entry]\nType=Application\nName=Okaylight\nExec=okaylight\n") + c.keys);
    XdgAutostart items = fixture.items();
    EXPECT_EQ(autostart::enabled(items), c.in_force);
    // Switching on replaces the entry with one that is on for every desktop.
    ASSERT_TRUE(autostart::set(items, true).ok());
    EXPECT_TRUE(autostart::enabled(items));
    const std::string text = linux_files::read_text(fixture.entry).value_or("");
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find("X-GNOME-Autostart-enabled"), std::string::npos) << text;
  }
  EntryFixture broken;
  broken.tree.write("config/autostart/app.okaylight.Okaylight.desktop", "this is not a key file\n");
  XdgAutostart items = broken.items();
  EXPECT_FALSE(autostart::enabled(items));
}

// The settings file lives in GLib's configuration folder; the entry follows
// the same rule even where another reading of the variables would differ,
// as with a relative XDG_CONFIG_HOME. GLib reads the variables once per
// process, so the check runs in a process of its own.
TEST(XdgAutostartDeathTest, TheEntryGoesWhereTheSettingsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FixtureTree tree;
  const auto entry_beside_settings = [&tree] {
    tree.folder("home");
    if (chdir(tree.root().c_str()) != 0) std::exit(2);
    setenv("HOME", (tree / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    XdgAutostart items({}, [] { return std::optional<fs::path>("/opt/okaylight/bin/okaylight"); });
    const bool written = autostart::set(items, true).ok();
    const fs::path settings_folder = g_get_user_config_dir();
    std::exit(written && fs::exists(settings_folder / "autostart/app.okaylight.Okaylight.desktop") &&
                      autostart::enabled(items)
                  ? 0
                  : 1);
  };
  EXPECT_EXIT(entry_beside_settings(), testing::ExitedWithCode(0), "");
}

TEST(XdgAutostart, FailuresReachTheCaller) {
  {
    XdgAutostart items([] { return std::optional<fs::path>(); }, [] { return std::optional<fs::path>("/bin/true"); });
    EXPECT_FALSE(autostart::enabled(items));
    EXPECT_EQ(autostart::set(items, true).error(), "Login items are unavailable on this system");
  }
  {
    EntryFixture fixture;
    fixture.tree.write("config/autostart", "a file where the folder belongs");
    XdgAutostart items = fixture.items();
    EXPECT_EQ(autostart::set(items, true).error(), "Could not change the login item");
  }
  {
    EntryFixture fixture;
    fixture.tree.folder("config/autostart/app.okaylight.Okaylight.desktop/inside");
    XdgAutostart items = fixture.items();
    EXPECT_EQ(autostart::set(items, false).error(), "Could not change the login item");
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
  fixture.tree.write(folder + "/okaylight", "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n");
  fs::permissions(fixture.executable, fs::perms::owner_all);
  XdgAutostart items = fixture.items();
  ASSERT_TRUE(autostart::set(items, true).ok());

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(fixture.entry.c_str());
  ASSERT_NE(info, nullptr);
  GError* error = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  EXPECT_TRUE(launched) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(info);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(linux_files::read_text(marker), std::optional<std::string>(fixture.executable.string()));
}

}  // namespace
}  // namespace okaylight
