#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace okaylight {

// Identifies one object of the system's camera object model. 0 names no
// object: every read of it fails.
using CameraObjectId = std::uint32_t;

// The three reads the camera-in-use probe makes. Each backend answers them
// from its system's own camera model; a failed read is std::nullopt/false.
class CameraSystem {
 public:
  virtual ~CameraSystem() = default;

  // Size in bytes of the list of camera devices (4 bytes per device).
  virtual std::optional<std::uint32_t> device_list_size() = 0;
  // Fills `devices` from the start with the current device list; entries
  // past the devices that still exist are left as they are.
  virtual bool read_device_list(std::span<CameraObjectId> devices) = 0;
  // Non-zero while the device runs in some process, this one included.
  virtual std::optional<std::uint32_t> running_somewhere(CameraObjectId device) = 0;
};

// True when any camera runs in any process. Never fails: every error reads
// as false, and a device whose read fails is passed over.
bool any_camera_in_use(CameraSystem& system);

// The same question asked of this computer's cameras.
bool any_camera_in_use();

}  // namespace okaylight
