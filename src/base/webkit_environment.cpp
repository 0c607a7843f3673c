#include "base/webkit_environment.hpp"

#include <array>

#include <glib.h>

namespace okaylight {

namespace {

// WebKit's memory monitor polled system files every 5 s, half of the hidden
// program's CPU, and released nothing of this page (docs/performance.md).
// The page is painted in software, yet WebKit's UI side and GTK loaded a GL
// driver anyway (with Mesa's software one, 30 MiB): the renderer is turned
// off and the render node named is one that does not exist.
//
// The web process's first audio context would start and stop a GStreamer
// device monitor over every output just to learn the most channels one
// offers; on PipeWire that stops GStreamer's PipeWire device provider,
// which in PipeWire 0.3.65 (Debian 12) corrupts the heap now and then. The
// page plays one tone and needs no more than two channels.
constexpr std::array kWebKitEnvironment{
    EnvironmentSetting{"WEBKIT_GST_MAX_NUMBER_OF_AUDIO_OUTPUT_CHANNELS", "2"},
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
