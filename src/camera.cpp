#include "camera.hpp"

#include <vector>

namespace okaylight {

bool any_camera_in_use(CameraSystem& system) {
  const std::optional<std::uint32_t> size = system.device_list_size();
  if (!size) return false;
  const std::uint32_t count = *size / sizeof(CameraObjectId);
  if (count == 0) return false;

  // Zero-filled: a device that vanished since the size query leaves a 0
  // entry, whose read fails and is skipped below.
  std::vector<CameraObjectId> devices(count, 0);
  if (!system.read_device_list(devices)) return false;

  for (const CameraObjectId device : devices) {
    const std::optional<std::uint32_t> running = system.running_somewhere(device);
    if (running && *running != 0) return true;
  }
  return false;
}

}  // namespace okaylight
