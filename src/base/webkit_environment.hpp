#pragma once

#include <span>
#include <string>
#include <vector>

namespace okaylight {

// A variable the program's web engine (or GTK under it) reads from the
// environment.
struct EnvironmentSetting {
  const char* name;
  const char* value;
};

// Sets each setting the environment does not already have (a value the user
// gave stays) and returns the names it set.
std::vector<std::string> set_unless_present(std::span<const EnvironmentSetting> settings);

// Sets the program's WebKit and GTK settings: once, before any thread
// starts (g_setenv is not thread-safe) and before the display is opened.
void set_webkit_environment();

// The names set_webkit_environment set. Programs started for the user (a
// browser may be built on WebKit or GTK too) are started without them.
const std::vector<std::string>& webkit_environment_added();

}  // namespace okaylight
