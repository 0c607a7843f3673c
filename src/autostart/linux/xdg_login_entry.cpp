#include "autostart/linux/xdg_login_entry.hpp"

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <glib.h>
#include <glib/gstdio.h>

#include "base/app_info.hpp"
#include "base/glib_ptr.hpp"
#include "base/linux_files.hpp"

namespace okaylight {

namespace fs = std::filesystem;
using autostart::EntryChange;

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

}  // namespace

bool entry_in_force(std::string_view text) {
  GKeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
    return false;
  // Hidden=true is the desktop's way of deleting an entry; GNOME's tools
  // switch one off with X-GNOME-Autostart-enabled=false instead.
  return !key_says(file.get(), "Hidden", true) && !key_says(file.get(), "X-GNOME-Autostart-enabled", false);
}

std::string entry_text(const fs::path& executable) {
  return std::string("[Desktop Entry]\n") +
         "Type=Application\n"
         "Name=" +
         kProductName +
         "\n"
         "Exec=" +
         desktop_exec_value(executable.string()) +
         "\n"
         "Terminal=false\n";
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

XdgLoginEntry::XdgLoginEntry(PathSource config_home, PathSource executable)
    : config_home_(config_home ? std::move(config_home) : PathSource(glib_config_folder)),
      executable_(executable ? std::move(executable) : PathSource(linux_files::running_executable)) {}

std::optional<XdgLoginEntry::Place> XdgLoginEntry::place() const {
  const std::optional<fs::path> config = config_home_();
  const std::optional<fs::path> executable = executable_();
  if (!config || !executable) return std::nullopt;
  return Place{*config / "autostart" / (std::string(kAppId) + ".desktop"), *executable};
}

bool XdgLoginEntry::in_force() {
  const std::optional<Place> where = place();
  if (!where) return false;
  gchar* raw_text = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  // Absent, or unreadable to the desktop too.
  const bool read = g_file_get_contents(where->entry.c_str(), &raw_text, &length, &raw_error);
  const GErrorPtr error(raw_error);
  if (!read) {
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
      g_warning("cannot read the login entry: %s", error_message(error));
    return false;
  }
  const GCharPtr text(raw_text);
  return entry_in_force(std::string_view(text.get(), length));
}

EntryChange XdgLoginEntry::write() {
  const std::optional<Place> where = place();
  if (!where) return EntryChange::unavailable;
  if (g_mkdir_with_parents(where->entry.parent_path().c_str(), 0700) != 0) {
    g_warning("cannot create the folder %s: %s", where->entry.parent_path().c_str(), g_strerror(errno));
    return EntryChange::refused;
  }
  const std::string text = entry_text(where->executable);
  // Written beside the entry and renamed over it: a reader sees the old
  // entry or the new one, never a part.
  GError* raw_error = nullptr;
  const bool written = g_file_set_contents_full(
      where->entry.c_str(), text.data(), static_cast<gssize>(text.size()),
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0644,
      &raw_error);
  const GErrorPtr error(raw_error);
  if (!written) g_warning("cannot write the login entry: %s", error_message(error));
  return written ? EntryChange::done : EntryChange::refused;
}

EntryChange XdgLoginEntry::remove() {
  const std::optional<Place> where = place();
  if (!where) return EntryChange::unavailable;
  std::error_code error;
  fs::remove(where->entry, error);  // an entry that is already gone is no failure
  if (error) g_warning("cannot remove the login entry %s: %s", where->entry.c_str(), error.message().c_str());
  return error ? EntryChange::refused : EntryChange::done;
}

namespace autostart {

bool enabled() {
  XdgLoginEntry entry;
  return enabled(entry);
}

Status set(bool enabled) {
  XdgLoginEntry entry;
  return set(entry, enabled);
}

}  // namespace autostart

}  // namespace okaylight
