// The media stack as WebKit's GStreamer sees it: the servers' sockets, the
// plugins in GStreamer's registry, and the devices its providers list.

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "base/glib_ptr.hpp"
#include "media/media_stack.hpp"

namespace okaylight {
namespace {

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};

struct GstStructureFree {
  void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};

// A sound server's monitor of an output is listed as a source too; WebKit
// offers none of them as a microphone.
bool is_monitor(GstDevice* device) {
  const std::unique_ptr<GstStructure, GstStructureFree> properties(gst_device_get_properties(device));
  const char* kind = properties ? gst_structure_get_string(properties.get(), "device.class") : nullptr;
  return kind != nullptr && std::string(kind) == "monitor";
}

struct GstObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, gst_object_unref); }
};

bool is_socket(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = g_getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Where libpipewire itself would connect.
bool pipewire_socket() {
  const std::string remote = env_or("PIPEWIRE_REMOTE", "pipewire-0");
  if (remote.starts_with('/')) return is_socket(remote);
  return is_socket(env_or("PIPEWIRE_RUNTIME_DIR", g_get_user_runtime_dir()) + "/" + remote);
}

// Where libpulse itself would connect (a server named by address only is not looked at).
bool pulseaudio_socket() {
  const std::string server = env_or("PULSE_SERVER", "");
  if (server.starts_with("unix:")) return is_socket(server.substr(5));
  return is_socket(std::string(g_get_user_runtime_dir()) + "/pulse/native");
}

// The devices one provider lists, asked once without starting it.
std::unique_ptr<GList, GstObjectListFree> provider_devices(const char* name) {
  std::unique_ptr<GstDeviceProvider, GstObjectUnref> provider(gst_device_provider_factory_get_by_name(name));
  if (!provider) return nullptr;
  return std::unique_ptr<GList, GstObjectListFree>(gst_device_provider_get_devices(provider.get()));
}

// Devices as the page will see them, each once: microphones from the
// PulseAudio protocol (PulseAudio, or PipeWire's service), cameras from
// V4L2. GStreamer's PipeWire provider is left alone: the one of PipeWire
// 0.3.65 (Debian 12) corrupts the heap now and then when it stops while a
// camera streams (a plain device monitor aborted 11 times in 80 on a loaded
// machine); where PipeWire runs, its camera nodes are counted from its own
// registry instead (camera_report), and V4L2 is not asked: it would open
// every /dev/video to count what PipeWire has already counted.
void count_devices(MediaStack& stack, std::optional<int> cameras_counted) {
  std::set<std::string> cameras;
  std::set<std::string> microphones;
  std::vector<const char*> providers{"pulsedeviceprovider"};
  if (!cameras_counted) providers.push_back("v4l2deviceprovider");
  for (const char* provider : providers) {
    const std::unique_ptr<GList, GstObjectListFree> devices = provider_devices(provider);
    for (GList* item = devices.get(); item != nullptr; item = item->next) {
      auto* device = GST_DEVICE(item->data);
      const GCharPtr name(gst_device_get_display_name(device));
      const std::string label = name ? name.get() : "";
      if (gst_device_has_classes(device, "Video/Source") != FALSE) {
        cameras.insert(label);
      } else if (gst_device_has_classes(device, "Audio/Source") != FALSE && !is_monitor(device)) {
        microphones.insert(label);
      }
    }
  }
  stack.cameras = cameras_counted.value_or(static_cast<int>(cameras.size()));
  stack.microphones = static_cast<int>(microphones.size());
}

}  // namespace

MediaStack media_stack(std::optional<int> cameras_counted) {
  MediaStack stack;
  stack.pipewire = pipewire_socket();
  stack.pulseaudio_protocol = pulseaudio_socket();
  GError* raw_error = nullptr;
  if (gst_init_check(nullptr, nullptr, &raw_error) == FALSE) {
    const GErrorPtr error(raw_error);
    stack.missing_plugins = media_plugins();
    return stack;
  }
  for (const std::string& name : media_plugins()) {
    std::unique_ptr<GstPlugin, GstObjectUnref> plugin(
        gst_registry_find_plugin(gst_registry_get(), name.c_str()));
    if (!plugin) stack.missing_plugins.push_back(name);
  }
  count_devices(stack, cameras_counted);
  return stack;
}

}  // namespace okaylight
