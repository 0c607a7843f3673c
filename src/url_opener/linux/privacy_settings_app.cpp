#include "url_opener/linux/privacy_settings_app.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "base/glib_ptr.hpp"
#include "base/webkit_environment.hpp"

namespace okaylight {

namespace {

constexpr const char* kGnomeSettings = "gnome-control-center";

struct GStrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// GNOME Settings panels for each section, best first. Which of them exist
// depends on the GNOME version (GNOME 43 has camera and microphone panels
// but no privacy panel; later versions gather them under one privacy
// panel), so the first installed one is opened, or GNOME Settings itself
// when none is.
std::vector<std::string> gnome_panels(PrivacySection section) {
  switch (section) {
    case PrivacySection::Camera: return {"camera", "privacy"};
    case PrivacySection::Microphone: return {"microphone", "privacy"};
    case PrivacySection::Privacy: break;
  }
  return {"privacy"};
}

using Command = std::vector<std::string>;

// Desktops other than GNOME keep no camera or microphone permissions of
// their own; the microphone's input level and mute live in the sound
// settings. Per desktop, best first.
struct SoundSettings {
  std::string_view desktop;  // an XDG_CURRENT_DESKTOP name; empty: any desktop
  std::vector<Command> commands;
};

const std::vector<SoundSettings>& sound_settings() {
  static const std::vector<SoundSettings> table = {
      {"KDE",
       {{"kcmshell6", "kcm_pulseaudio"},
        {"kcmshell5", "kcm_pulseaudio"},
        {"systemsettings", "kcm_pulseaudio"},
        {"systemsettings5", "kcm_pulseaudio"}}},
      {"MATE", {{"mate-volume-control", "--page=input"}}},
      {"X-Cinnamon", {{"cinnamon-settings", "sound"}}},
      {"LXQt", {{"pavucontrol-qt", "--tab=4"}}},
      // PulseAudio's and PipeWire's volume control, on its input devices
      // tab: what Xfce and most other desktops open for sound.
      {"", {{"pavucontrol", "--tab=4"}, {"pavucontrol-qt", "--tab=4"}}},
  };
  return table;
}

bool names_desktop(const DesktopFacts& facts, std::string_view name) {
  return std::ranges::any_of(facts.desktops, [name](const std::string& desktop) {
    return g_ascii_strcasecmp(desktop.c_str(), std::string(name).c_str()) == 0;
  });
}

std::optional<Command> gnome_settings_command(PrivacySection section, const DesktopFacts& facts) {
  if (!facts.installed(kGnomeSettings)) return std::nullopt;
  Command command{kGnomeSettings};
  for (const std::string& panel : gnome_panels(section)) {
    if (facts.gnome_panel(panel)) {
      command.push_back(panel);
      break;
    }
  }
  return command;
}

std::optional<Command> sound_settings_command(const DesktopFacts& facts) {
  for (const SoundSettings& entry : sound_settings()) {
    if (!entry.desktop.empty() && !names_desktop(facts, entry.desktop)) continue;
    for (const Command& command : entry.commands)
      if (facts.installed(command.front())) return command;
  }
  return std::nullopt;
}

std::string no_place_text(PrivacySection section) {
  switch (section) {
    case PrivacySection::Camera:
      return "This desktop has no camera privacy settings. Check that the camera is connected and that no "
             "other "
             "app is using it, then try again.";
    case PrivacySection::Microphone:
      return "This desktop has no microphone privacy settings. Check in its sound settings that the "
             "microphone is "
             "connected and not muted, then try again.";
    case PrivacySection::Privacy: break;
  }
  return "This desktop has no privacy settings to open.";
}

bool program_installed(const std::string& program) {
  return GCharPtr(g_find_program_in_path(program.c_str())) != nullptr;
}

bool gnome_panel_installed(const std::string& panel) {
  const std::string desktop_id = "gnome-" + panel + "-panel.desktop";
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(desktop_id.c_str()));
  return info != nullptr;
}

std::vector<std::string> current_desktops() {
  std::vector<std::string> desktops;
  const char* value = g_getenv("XDG_CURRENT_DESKTOP");
  if (!value) return desktops;
  GStrvPtr names(g_strsplit(value, ":", -1));
  for (char** name = names.get(); *name; ++name)
    if (**name) desktops.emplace_back(*name);
  return desktops;
}

}  // namespace

Result<std::vector<std::string>> privacy_settings_command(PrivacySection section, const DesktopFacts& facts) {
  // GNOME and the desktops built on its settings; with no desktop named,
  // GNOME Settings where it is installed.
  const bool gnome = names_desktop(facts, "GNOME") || names_desktop(facts, "Unity");
  if (gnome || facts.desktops.empty()) {
    if (auto command = gnome_settings_command(section, facts)) return std::move(*command);
    if (gnome) return failure("No privacy settings application is installed");
  }
  if (section == PrivacySection::Microphone) {
    if (auto command = sound_settings_command(facts)) return std::move(*command);
  }
  return failure(no_place_text(section));
}

Status open_privacy_settings_app(PrivacySection section) {
  const DesktopFacts facts{current_desktops(), program_installed, gnome_panel_installed};
  auto found = privacy_settings_command(section, facts);
  if (!found) return failure(found.error());
  Command command = std::move(found).value();

  const GCharPtr program(g_find_program_in_path(command.front().c_str()));
  if (!program) return failure("Could not start the privacy settings");
  std::vector<char*> argv = {program.get()};
  for (std::size_t i = 1; i < command.size(); ++i) argv.push_back(command[i].data());
  argv.push_back(nullptr);
  // The user's environment, not what our own WebKit reads.
  GStrvPtr environment(g_get_environ());
  for (const auto& name : webkit_environment_added()) {
    environment.reset(g_environ_unsetenv(environment.release(), name.c_str()));
  }
  // Fixed arguments and no shell; the child is reaped by GLib.
  GError* raw = nullptr;
  const bool started = g_spawn_async(nullptr, argv.data(), environment.get(), G_SPAWN_STDIN_FROM_DEV_NULL,
                                     nullptr, nullptr, nullptr, &raw);
  const GErrorPtr error(raw);
  if (!started) {
    g_warning("cannot start %s: %s", program.get(), error_message(error));
    return failure("Could not start the privacy settings");
  }
  return success();
}

}  // namespace okaylight
