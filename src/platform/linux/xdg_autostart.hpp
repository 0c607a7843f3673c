#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "autostart.hpp"

namespace okaylight {

// The login item as an XDG autostart entry,
// <config>/autostart/app.okaylight.Okaylight.desktop, whose Exec is the
// running executable. It is in force when the file exists and says neither
// Hidden=true nor X-GNOME-Autostart-enabled=false (the two ways desktops
// switch an entry off); the entry written says neither.
class XdgAutostart final : public autostart::LoginItemSystem {
 public:
  using PathSource = std::function<std::optional<std::filesystem::path>()>;

  // Both sources are asked afresh for every service. The defaults are
  // GLib's user configuration folder, the one that holds the settings file,
  // and /proc/self/exe.
  explicit XdgAutostart(PathSource config_home = {}, PathSource executable = {});

  std::unique_ptr<autostart::LoginService> main_service() override;

 private:
  PathSource config_home_;
  PathSource executable_;
};

// The absolute path of the running executable.
std::optional<std::filesystem::path> running_executable();

// `path` as one argument of a desktop entry's Exec key, written as the key
// file stores it: quoted, with the quoting, field-code and string escapes.
std::string desktop_exec_value(const std::string& path);

}  // namespace okaylight
