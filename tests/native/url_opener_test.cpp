/*
 * Checks which addresses the program opens and how it reaches the desktop's privacy settings. The
 * rule tests use a scripted UrlSystem that records what it was asked, so they show at which check
 * an address stopped. The choice of settings command is tested as a plain function of desktop
 * names, installed programs and panels. The last test builds a small fake desktop in a temporary
 * tree and runs this same program again as a child, whose disabled test opens things for real and
 * reads what the started scripts wrote down.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "base/linux_files.hpp"
#include "base/webkit_environment.hpp"
#include "probe_fixture.hpp"
#include "url_opener/linux/desktop_url_system.hpp"
#include "url_opener/linux/privacy_settings_app.hpp"
#include "url_opener/url_opener.hpp"

namespace okaylight {
namespace {

using namespace std::string_literals;
using probe_testing::FixtureTree;
namespace fs = std::filesystem;

// Ends with the question mark, so a section name is simply appended to it.
const std::string kPrivacyPrefix = "x-apple.systempreferences:com.apple.preference.security?";

// Only the exact words "camera" and "microphone" have a section of their own; a short form, other
// capitals or no text fall back to the general one instead of failing.
TEST(PrivacySettings, PaneNamesItsSectionExactly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"camera", "Privacy_Camera"}, {"microphone", "Privacy_Microphone"},
      {"mic", "Privacy"},           {"Microphone", "Privacy"},
      {"Camera", "Privacy"},        {"", "Privacy"},
  };
  for (const auto& [pane, anchor] : cases) {
    EXPECT_EQ(privacy_settings_address(pane), kPrivacyPrefix + anchor) << pane;
  }
}

// Stands in for the desktop with fixed answers. Keeping checked and opened texts in separate lists
// lets a test tell a refusal before the URL test from one after it.
class ScriptedUrls final : public UrlSystem {
 public:
  bool valid = true;
  Status outcome = success();
  std::vector<std::string> made;
  std::vector<std::string> opened;

  bool make_url(const std::string& text) override {
    made.push_back(text);
    return valid;
  }
  Status open(const std::string& url) override {
    opened.push_back(url);
    return outcome;
  }
};

TEST(OpenUrl, ChecksInOrderAndOpensTheAddressUnchanged) {
  struct Case {
    const char* name;
    std::string address;
    bool valid;
    Status outcome;
    std::optional<std::string> error;
    std::size_t made;
    std::size_t opened;
  };
  const std::vector<Case> cases = {
      {"opened", "HTTPS://example.com/a b?ref=okaylight", true, success(), std::nullopt, 1, 1},
      {"empty", "", false, success(), "No URL to open", 0, 0},
      {"NUL before the URL test", "https://a\0b"s, false, success(),
       "nul byte found in provided data at position: 9", 0, 0},
      {"NUL first", "\0"s, true, success(), "nul byte found in provided data at position: 0", 0, 0},
      {"invalid", "not a url", false, success(), "Invalid URL", 1, 0},
      {"handler fails", "https://nohandler.example/", true, failure("no handler"), "no handler", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so the counts start at zero.
    ScriptedUrls urls;
    urls.valid = c.valid;
    urls.outcome = c.outcome;
    const Status status = open_external_url(urls, c.address);
    EXPECT_EQ(status.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(status.error(), *c.error);
    }
    EXPECT_EQ(urls.made.size(), c.made);
    // Must hold before front() is read below, which needs an element.
    ASSERT_EQ(urls.opened.size(), c.opened);
    if (c.opened) {
      // The capital scheme and the space arrive as typed; checking an address must not rewrite it.
      EXPECT_EQ(urls.opened.front(), c.address);
    }
  }
}

// ScriptedUrls accepts any text as a URL here, so the refusals come from the scheme check alone.
// The scheme is compared without regard to case and shown in small letters: "JavaScript:" is
// reported as "javascript:".
TEST(OpenUrl, ExternalAddressesAreHttpsLinksOnly) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://example.com/?ref=okaylight", std::nullopt},
      {"HTTPS://meet.example/abc", std::nullopt},
      {"http://example.com/", "Refusing to open a http: address; only https links are opened"},
      {"file:///etc/passwd", "Refusing to open a file: address; only https links are opened"},
      {"javascript:alert(1)", "Refusing to open a javascript: address; only https links are opened"},
      {"JavaScript:alert(1)", "Refusing to open a javascript: address; only https links are opened"},
      {"data:text/html,<b>x</b>", "Refusing to open a data: address; only https links are opened"},
      {kPrivacyPrefix + "Privacy_Camera",
       "Refusing to open a x-apple.systempreferences: address; only https links are opened"},
      {"zoommtg://zoom.us/join?confno=1", "Refusing to open a zoommtg: address; only https links are opened"},
  };
  for (const auto& [address, error] : cases) {
    SCOPED_TRACE(address);
    ScriptedUrls urls;
    const Status status = open_external_url(urls, address);
    // Turns the status into an optional error, so success and failure fit one comparison.
    EXPECT_EQ(status.ok() ? std::optional<std::string>() : std::optional(status.error()), error);
    EXPECT_EQ(urls.opened.size(), error ? 0u : 1u);
  }
}

// The same address is refused by open_external_url above. It opens only by this route, where the
// caller names a pane and not an address.
TEST(OpenUrl, PrivacySettingsOpenTheirAddress) {
  ScriptedUrls urls;
  ASSERT_TRUE(open_privacy_settings(urls, "camera").ok());
  EXPECT_EQ(urls.opened, std::vector<std::string>{kPrivacyPrefix + "Privacy_Camera"});
}

// make_url judges the form alone, so mailto passes; the limit to https belongs to
// open_external_url. A missing scheme and an unclosed bracket around the host both fail.
TEST(DesktopUrls, MakesUrlsOfAbsoluteAddressesOnly) {
  DesktopUrlSystem urls;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/?ref=okaylight", true}, {"mailto:someone@example.com", true},
      {kPrivacyPrefix + "Privacy_Camera", true},    {"not a url", false},
      {"//example.com/no-scheme", false},           {"http://[::1", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(urls.make_url(text), valid) << text;
}

// Opening a file address could start a program, so open refuses these files itself, without
// relying on the scheme check of open_external_url. They cover a system binary, a desktop entry, a
// script and a link.
TEST(DesktopUrls, RefusesToRunLocalPrograms) {
  FixtureTree tree;
  tree.write("launcher.desktop", "[Desktop Entry]\nType=Application\nName=X\nExec=/bin/true\n");
  tree.write("script", "#!/bin/sh\n");
  // The script needs its execute bit, since that is part of what makes it a program.
  fs::permissions(tree / "script", fs::perms::owner_all);
  // A harmless name that leads to a shell: the link's target has to count, not its extension.
  tree.link("innocent.txt", "/bin/sh");
  DesktopUrlSystem urls;
  for (const fs::path& file :
       {fs::path("/bin/sh"), tree / "launcher.desktop", tree / "script", tree / "innocent.txt"}) {
    const Status status = urls.open("file://" + file.string());
    // An unexpected success becomes the text "opened", so a failure message shows what happened
    // instead of reading an error that is not there.
    EXPECT_EQ(status.ok() ? "opened" : status.error(), "Refusing to run a local program") << file;
  }
  // Capitals in the scheme must not get round the check.
  EXPECT_EQ(urls.open("FILE:///bin/sh").error(), "Refusing to run a local program");
}

TEST(PrivacySettingsCommand, OpensWhereEachDesktopKeepsTheSection) {
  using Section = PrivacySection;
  using Command = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<std::string> desktops;
    std::vector<std::string> programs;
    std::vector<std::string> panels;
    Section section;
    // Holds the expected command line, or the message when there is nothing to start.
    std::variant<Command, std::string> outcome;
  };
  const std::string no_camera =
      "This desktop has no camera privacy settings. Check that the camera is connected and that no other app "
      "is "
      "using it, then try again.";
  const std::string no_microphone =
      "This desktop has no microphone privacy settings. Check in its sound settings that the microphone is "
      "connected and not muted, then try again.";
  const std::string no_privacy = "This desktop has no privacy settings to open.";
  const std::vector<std::string> gnome_settings{"gnome-control-center", "pavucontrol"};
  // GNOME Settings is on this list on purpose: the Plasma camera case must end in a message
  // although that program and its camera panel are there.
  const std::vector<std::string> kde_tools{"kcmshell6", "systemsettings", "pavucontrol",
                                           "gnome-control-center"};
  // On GNOME the section's own panel comes first, then the "privacy" panel, then GNOME Settings
  // without an argument. With no desktop named, GNOME Settings is still used if it is installed.
  // The other desktops get their sound settings for the microphone and a message for the camera.
  // Desktop names are matched without regard to case, as "kde" shows, and one match in a list such
  // as {"ubuntu", "GNOME"} is enough.
  const std::vector<Case> cases = {
      {"GNOME 43 camera panel",
       {"GNOME"},
       gnome_settings,
       {"camera", "microphone"},
       Section::Camera,
       Command{"gnome-control-center", "camera"}},
      {"GNOME 46 privacy panel",
       {"ubuntu", "GNOME"},
       gnome_settings,
       {"privacy"},
       Section::Microphone,
       Command{"gnome-control-center", "privacy"}},
      {"GNOME without either panel",
       {"GNOME"},
       gnome_settings,
       {},
       Section::Camera,
       Command{"gnome-control-center"}},
      {"GNOME without GNOME Settings",
       {"GNOME"},
       {"pavucontrol"},
       {},
       Section::Microphone,
       "No privacy settings application is installed"},
      {"Unity",
       {"Unity"},
       gnome_settings,
       {"privacy"},
       Section::Privacy,
       Command{"gnome-control-center", "privacy"}},
      {"no desktop named, GNOME Settings there",
       {},
       gnome_settings,
       {"camera"},
       Section::Camera,
       Command{"gnome-control-center", "camera"}},
      {"no desktop named, nothing there", {}, {}, {}, Section::Privacy, no_privacy},
      {"Plasma 6 microphone",
       {"KDE"},
       kde_tools,
       {"privacy"},
       Section::Microphone,
       Command{"kcmshell6", "kcm_pulseaudio"}},
      {"Plasma without kcmshell",
       {"kde"},
       {"systemsettings"},
       {},
       Section::Microphone,
       Command{"systemsettings", "kcm_pulseaudio"}},
      {"Plasma camera: no such place, not GNOME's",
       {"KDE"},
       kde_tools,
       {"camera"},
       Section::Camera,
       no_camera},
      {"Plasma privacy", {"KDE"}, kde_tools, {}, Section::Privacy, no_privacy},
      {"Xfce microphone",
       {"XFCE"},
       {"pavucontrol", "gnome-control-center"},
       {"microphone"},
       Section::Microphone,
       Command{"pavucontrol", "--tab=4"}},
      {"Xfce camera",
       {"XFCE"},
       {"pavucontrol", "gnome-control-center"},
       {"camera"},
       Section::Camera,
       no_camera},
      {"MATE",
       {"MATE"},
       {"mate-volume-control", "pavucontrol"},
       {},
       Section::Microphone,
       Command{"mate-volume-control", "--page=input"}},
      {"Cinnamon",
       {"X-Cinnamon"},
       {"cinnamon-settings"},
       {},
       Section::Microphone,
       Command{"cinnamon-settings", "sound"}},
      {"LXQt", {"LXQt"}, {"pavucontrol-qt"}, {}, Section::Microphone, Command{"pavucontrol-qt", "--tab=4"}},
      {"a window manager, no sound settings", {"sway"}, {}, {}, Section::Microphone, no_microphone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto has = [](const std::vector<std::string>& list) {
      // The inner lambda refers to the case's own vector, not to a copy, which works because the
      // case outlives the call below.
      return [&list](const std::string& name) { return std::ranges::find(list, name) != list.end(); };
    };
    const auto command =
        privacy_settings_command(c.section, DesktopFacts{c.desktops, has(c.programs), has(c.panels)});
    if (const auto* expected = std::get_if<Command>(&c.outcome)) {
      ASSERT_TRUE(command.ok()) << command.error();
      EXPECT_EQ(command.value(), *expected);
    } else {
      ASSERT_FALSE(command.ok());
      EXPECT_EQ(command.error(), std::get<std::string>(c.outcome));
    }
  }
}

// The real desktop is exercised in a child run of this test program with
// its own PATH and XDG folders (GLib reads them once per process): a fake
// GNOME Settings and a handler for a scheme of our own record what they
// were started with, and whether they inherited the settings meant for the
// program's own WebKit.
constexpr const char* kDesktopFixture = "OKAYLIGHT_DESKTOP_FIXTURE";

// Started programs run on their own, so their record files are the only sign of them. The wait
// gives up after 30 s without an error; the comparison that follows then fails.
void wait_for_file(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The shell creates the file before printf fills it, so its mere existence does not mean that
  // the text is there yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Needs the folders and variables that the parent test below sets up, so its name keeps it out of
// normal runs. The steps build on each other: later ones rename or remove programs and change the
// desktop's name.
TEST(DesktopUrls, DISABLED_ChildOpensOnTheFixtureDesktop) {
  const char* root_text = std::getenv(kDesktopFixture);
  ASSERT_NE(root_text, nullptr);
  const fs::path root(root_text);
  set_webkit_environment();
  // Without any added variable the inheritance checks below would pass for no reason.
  ASSERT_FALSE(webkit_environment_added().empty());
  // Expected content of the .webkit records, where the scripts print the WebKit variable; a
  // program that did not inherit it has nothing to print there.
  const std::optional<std::string> not_inherited("");

  ASSERT_TRUE(open_privacy_settings("camera").ok());
  wait_for_file(root / "settings-camera");
  EXPECT_EQ(linux_files::read_text(root / "settings-camera"), std::optional<std::string>("camera"));
  EXPECT_EQ(linux_files::read_text(root / "settings-camera.webkit"), not_inherited);

  // GNOME 43 has no privacy panel: GNOME Settings opens on its own.
  fs::rename(root / "bin/gnome-control-center.general", root / "bin/gnome-control-center");
  // "mic" is not an exact pane name and so asks for the general section. The replacement script
  // records under another name, so the file from the first step cannot end this wait early.
  ASSERT_TRUE(open_privacy_settings("mic").ok());
  wait_for_file(root / "settings-general");
  EXPECT_EQ(linux_files::read_text(root / "settings-general"), std::optional<std::string>(""));

  // The full route: the https check, then the handler that the fixture's mimeapps.list names as
  // default for https.
  ASSERT_TRUE(open_external_url("https://example.com/?ref=okaylight").ok());
  wait_for_file(root / "handled");
  EXPECT_EQ(linux_files::read_text(root / "handled"),
            std::optional<std::string>("https://example.com/?ref=okaylight"));
  EXPECT_EQ(linux_files::read_text(root / "handled.webkit"), not_inherited);

  DesktopUrlSystem urls;
  // Calls open directly, since open_external_url would refuse the scheme before any handler was
  // looked for.
  EXPECT_EQ(urls.open("nohandler-scheme:x").error(), "g_app_info_launch_default_for_uri returned false");

  // Plasma keeps the microphone in its sound settings and has no camera
  // privacy settings.
  g_setenv("XDG_CURRENT_DESKTOP", "KDE", TRUE);
  // Here "kcmshell6" from the fixture's bin folder answers, and its record shows the module it was
  // given.
  ASSERT_TRUE(open_privacy_settings("microphone").ok());
  wait_for_file(root / "plasma-sound");
  EXPECT_EQ(linux_files::read_text(root / "plasma-sound"), std::optional<std::string>("kcm_pulseaudio"));
  EXPECT_NE(open_privacy_settings("camera").error().find("no camera privacy settings"), std::string::npos);

  g_setenv("XDG_CURRENT_DESKTOP", "GNOME", TRUE);
  // With GNOME named and its settings program gone, the message speaks of a missing application.
  // With no desktop named it would be the one about having no privacy settings.
  fs::remove(root / "bin/gnome-control-center");
  EXPECT_EQ(open_privacy_settings("camera").error(), "No privacy settings application is installed");
}

TEST(DesktopUrls, OpensPrivacySettingsAndDefaultHandlers) {
  FixtureTree tree;
  // Writes a shell script that records the WebKit variable first and its arguments second. The
  // order matters: wait_for_file watches the arguments file, so the .webkit file is already
  // complete when that one appears.
  const auto script = [&tree](const std::string& relative, const std::string& record) {
    const std::string file = (tree / record).string();
    tree.write(relative, "#!/bin/sh\nprintf '%s' \"$WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR\" > '" + file +
                             ".webkit'\nprintf '%s' \"$*\" > '" + file + "'\n");
    fs::permissions(tree / relative, fs::perms::owner_all);
  };
  script("bin/gnome-control-center", "settings-camera");
  script("bin/gnome-control-center.general", "settings-general");
  script("handler", "handled");
  script("bin/kcmshell6", "plasma-sound");
  // Only a camera panel is listed, no privacy one, which is what makes the child's "mic" request
  // open GNOME Settings on its own.
  tree.write(
      "data/applications/gnome-camera-panel.desktop",
      "[Desktop Entry]\nType=Application\nName=Camera\nExec=gnome-control-center camera\nNoDisplay=true\n");
  tree.write("data/applications/okaylight-test-handler.desktop",
             "[Desktop Entry]\nType=Application\nName=Handler\nExec=" + (tree / "handler").string() +
                 " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
  tree.write("config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/https=okaylight-test-handler.desktop\n");
  tree.folder("home");

  // Each g_environ call takes over the list and returns the one to use from then on, so the result
  // must be assigned back. The test's own environment stays as it is.
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, kDesktopFixture, tree.root().c_str(), TRUE);
  // The fixture's programs are found before the system's; /usr/bin and /bin stay for what the
  // scripts themselves need.
  env = g_environ_setenv(env, "PATH", ((tree / "bin").string() + ":/usr/bin:/bin").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", (tree / "data").c_str(), TRUE);
  // A folder that is never created, so the handlers and desktop entries installed on the machine
  // cannot affect the result.
  env = g_environ_setenv(env, "XDG_DATA_DIRS", (tree / "nowhere").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", (tree / "config").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CONFIG_DIRS", (tree / "nowhere").c_str(), TRUE);
  env = g_environ_setenv(env, "HOME", (tree / "home").c_str(), TRUE);
  env = g_environ_unsetenv(env, "DBUS_SESSION_BUS_ADDRESS");
  env = g_environ_unsetenv(env, "DISPLAY");
  env = g_environ_unsetenv(env, "XDG_CURRENT_DESKTOP");
  // Cleared so that the variable can reach the scripts only through the child's own
  // set_webkit_environment.
  env = g_environ_unsetenv(env, "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR");
  // The link names the running test program itself, whatever path or folder it was started from.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  gchar* argv[] = {const_cast<gchar*>(self.c_str()),
                   const_cast<gchar*>("--gtest_filter=DesktopUrls.DISABLED_ChildOpensOnTheFixtureDesktop"),
                   const_cast<gchar*>("--gtest_also_run_disabled_tests"), nullptr};
  gchar* output = nullptr;
  gint wait_status = 0;
  // Waits for the child to end and collects its standard output for the failure messages; its
  // error output is not captured.
  const bool ran = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &output, nullptr,
                                &wait_status, nullptr);
  g_strfreev(env);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(g_spawn_check_wait_status(wait_status, nullptr)) << output;
  // The exit status alone is not enough: a filter that matches no test can also end well, so the
  // output must say that one test passed.
  EXPECT_NE(std::string(output).find("[  PASSED  ] 1 test"), std::string::npos) << output;
  g_free(output);
}

}  // namespace
}  // namespace okaylight
