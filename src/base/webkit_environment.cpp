#include "base/webkit_environment.hpp"

#include <array>

#include <glib.h>

namespace okaylight {

namespace {

// WebKit's system-memory monitor polls /proc/meminfo, /proc/zoneinfo and
// the cgroup's memory files every 5 s in the UI process, one byte per read:
// hidden, that poll was half of the program's CPU time. The same switch
// turns off the web process's own memory-pressure handler, which let go of
// no measurable memory of this page in minutes hidden (docs/performance.md,
// "Third round: idle and memory").
constexpr std::array kWebKitEnvironment{
    EnvironmentSetting{"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1"},
};

std::vector<std::string>& added() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

std::vector<std::string> set_unless_present(std::span<const EnvironmentSetting> settings) {
  std::vector<std::string> set;
  for (const auto& setting : settings) {
    if (g_getenv(setting.name)) continue;
    g_setenv(setting.name, setting.value, FALSE);
    set.emplace_back(setting.name);
  }
  return set;
}

void set_webkit_environment() { added() = set_unless_present(kWebKitEnvironment); }

const std::vector<std::string>& webkit_environment_added() { return added(); }

}  // namespace okaylight
