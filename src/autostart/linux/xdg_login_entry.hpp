#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "autostart/autostart.hpp"

namespace okaylight {

// Whether an XDG autostart entry of this text starts its program: it must
// be a key file that says neither Hidden=true nor
// X-GNOME-Autostart-enabled=false (the two ways desktops switch an entry
// off).
bool entry_in_force(std::string_view text);

// The entry that starts `executable` at login; it says neither of the two.
std::string entry_text(const std::filesystem::path& executable);

// `path` as one argument of a desktop entry's Exec key, written as the key
// file stores it: quoted, with the quoting, field-code and string escapes.
std::string desktop_exec_value(const std::string& path);

// The login entry as <config>/autostart/app.okaylight.Okaylight.desktop,
// whose Exec is the running executable, written atomically.
class XdgLoginEntry final : public autostart::LoginEntry {
 public:
  using PathSource = std::function<std::optional<std::filesystem::path>()>;

  // Both sources are asked afresh for every read and change; without
  // either there is no entry. The defaults are GLib's user configuration
  // folder, the one that holds the settings file, and /proc/self/exe.
  explicit XdgLoginEntry(PathSource config_home = {}, PathSource executable = {});

  bool in_force() override;
  autostart::EntryChange write() override;
  autostart::EntryChange remove() override;

 private:
  struct Place {
    std::filesystem::path entry;
    std::filesystem::path executable;
  };
  std::optional<Place> place() const;

  PathSource config_home_;
  PathSource executable_;
};

}  // namespace okaylight
