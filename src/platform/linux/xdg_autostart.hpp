#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "autostart.hpp"

namespace okaylight {

// The login item as an XDG autostart entry,
// <config>/autostart/app.okaylight.Okaylight.desktop, whose Exec is the
// running executable. It is in force when the file exists and does not say
// Hidden=true (the desktop's way of switching an entry off).
class XdgAutostart final : public autostart::LoginItemSystem {
 public:
  using PathSource = std::function<std::optional<std::filesystem::path>()>;

  // Both sources are asked afresh for every service; the defaults read the
  // environment and /proc/self/exe.
  explicit XdgAutostart(PathSource config_home = {}, PathSource executable = {});

  std::unique_ptr<autostart::LoginService> main_service() override;

 private:
  PathSource config_home_;
  PathSource executable_;
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config when $HOME is; std::nullopt when neither is.
std::optional<std::filesystem::path> user_config_home();

// The absolute path of the running executable.
std::optional<std::filesystem::path> running_executable();

// `path` as one argument of a desktop entry's Exec key, written as the key
// file stores it: quoted, with the quoting, field-code and string escapes.
std::string desktop_exec_value(const std::string& path);

}  // namespace okaylight
