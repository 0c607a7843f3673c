#include "platform/linux/xdg_autostart.hpp"

#include <string_view>
#include <system_error>
#include <utility>

#include <glib.h>
#include <glib/gstdio.h>

#include "app_info.hpp"
#include "shell/glib_ptr.hpp"

namespace okaylight {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";

struct GKeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;

// Whether the entry's boolean `key` is present and holds `value`; a value
// that is no boolean says nothing.
bool key_says(GKeyFile* file, const char* key, bool value) {
  GError* raw_error = nullptr;
  const bool read = g_key_file_get_boolean(file, kEntryGroup, key, &raw_error);
  const GErrorPtr error(raw_error);
  return !error && read == value;
}

std::optional<fs::path> glib_config_folder() { return fs::path(g_get_user_config_dir()); }

std::string entry_text(const fs::path& executable) {
  return std::string("[Desktop Entry]\n") +
         "Type=Application\n"
         "Name=" + kProductName + "\n"
         "Exec=" + desktop_exec_value(executable.string()) + "\n"
         "Terminal=false\n";
}

class XdgLoginItem final : public autostart::LoginService {
 public:
  XdgLoginItem(fs::path entry, fs::path executable) : entry_(std::move(entry)), executable_(std::move(executable)) {}

  autostart::ServiceStatus status() override {
    GKeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), entry_.c_str(), G_KEY_FILE_NONE, nullptr)) {
      return autostart::ServiceStatus::not_registered;  // absent, or unreadable to the desktop too
    }
    // Hidden=true is the desktop's way of deleting an entry; GNOME's tools
    // switch one off with X-GNOME-Autostart-enabled=false instead.
    const bool off = key_says(file.get(), "Hidden", true) || key_says(file.get(), "X-GNOME-Autostart-enabled", false);
    return off ? autostart::ServiceStatus::not_registered : autostart::ServiceStatus::enabled;
  }

  bool register_item() override {
    if (g_mkdir_with_parents(entry_.parent_path().c_str(), 0700) != 0) return false;
    const std::string text = entry_text(executable_);
    // Written beside the entry and renamed over it: a reader sees the old
    // entry or the new one, never a part.
    return g_file_set_contents_full(entry_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                    static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                       G_FILE_SET_CONTENTS_DURABLE),
                                    0644, nullptr);
  }

  bool unregister_item() override {
    std::error_code error;
    fs::remove(entry_, error);  // an entry that is already gone is no failure
    return !error;
  }

 private:
  fs::path entry_;
  fs::path executable_;
};

}  // namespace

std::optional<fs::path> running_executable() {
  std::error_code error;
  std::string path = fs::read_symlink("/proc/self/exe", error).string();
  if (error || path.empty() || path.front() != '/') return std::nullopt;
  // Replaced on disk while running (an upgrade): the path holds the new copy.
  constexpr std::string_view kDeleted = " (deleted)";
  if (std::string_view(path).ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return fs::path(path);
}

std::string desktop_exec_value(const std::string& path) {
  // One argument, quoted; inside the quotes ", `, $ and \ take a backslash,
  // and % is doubled so that it is no field code.
  std::string argument = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
    if (c == '%') argument += '%';
    argument += c;
  }
  argument += '"';
  // Then the key file's own escapes for a string value.
  std::string value;
  for (const char c : argument) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

XdgAutostart::XdgAutostart(PathSource config_home, PathSource executable)
    : config_home_(config_home ? std::move(config_home) : PathSource(glib_config_folder)),
      executable_(executable ? std::move(executable) : PathSource(running_executable)) {}

std::unique_ptr<autostart::LoginService> XdgAutostart::main_service() {
  const std::optional<fs::path> config = config_home_();
  const std::optional<fs::path> executable = executable_();
  if (!config || !executable) return nullptr;
  return std::make_unique<XdgLoginItem>(*config / "autostart" / (std::string(kAppId) + ".desktop"), *executable);
}

namespace autostart {

bool enabled() {
  XdgAutostart system;
  return enabled(system);
}

Status set(bool enabled) {
  XdgAutostart system;
  return set(system, enabled);
}

}  // namespace autostart

}  // namespace okaylight
