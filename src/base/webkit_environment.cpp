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
//
// The page is painted in software (hardware acceleration "never"), yet
// WebKit's UI side opens an EGL display at start all the same: once to find
// which buffers its GPU renderer could share with the web process, once to
// name the render node it hands that process. That loads the GL driver and,
// with Mesa's software driver, LLVM: 30 MiB of the UI process's memory for a
// renderer this program never uses. Turning the renderer off and naming a
// render node (one that does not exist, so nothing is ever opened) skips
// both; the web process still paints through its own display as before.
// GTK loads the same driver through GLX when the window is first shown,
// for GL drawing that neither it nor a software-painted page ever does.
constexpr std::array kWebKitEnvironment{
    EnvironmentSetting{"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1"},
    EnvironmentSetting{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    EnvironmentSetting{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/nonexistent/okaylight-paints-without-gpu"},
    EnvironmentSetting{"GDK_GL", "disable"},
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
