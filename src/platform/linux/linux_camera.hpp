#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "camera.hpp"

namespace okaylight {

// Where the Linux camera backend reads the system; tests point these at
// fixture trees.
struct CameraRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
  std::filesystem::path proc = "/proc";
  std::filesystem::path udev_data = "/run/udev/data";
};

// Cameras are the V4L2 video capture nodes listed under
// /sys/class/video4linux; node /dev/videoN has the object id N + 1, so that
// 0 stays no object. A device runs somewhere while some process holds its
// node open, as seen in /proc/*/fd. Nothing here opens a device.
class LinuxCameraSystem final : public CameraSystem {
 public:
  explicit LinuxCameraSystem(CameraRoots roots = {});

  std::optional<std::uint32_t> device_list_size() override;
  bool read_device_list(std::span<CameraObjectId> devices) override;
  std::optional<std::uint32_t> running_somewhere(CameraObjectId device) override;

 private:
  std::vector<CameraObjectId> capture_devices() const;
  bool is_capture_node(const std::filesystem::path& node) const;
  bool held_open_anywhere(const std::filesystem::path& device_file) const;

  CameraRoots roots_;
};

}  // namespace okaylight
