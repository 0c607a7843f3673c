#include "platform/linux/linux_camera.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/linux/sysfs_files.hpp"

namespace okaylight {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNodePrefix = "video";

fs::path class_dir(const fs::path& sys) { return sys / "class" / "video4linux"; }

// N of a "videoN" entry; other V4L2 nodes (vbi, radio, subdevices) are no cameras.
std::optional<unsigned long> node_number(const std::string& name) {
  if (name.size() <= kNodePrefix.size() || name.compare(0, kNodePrefix.size(), kNodePrefix) != 0) {
    return std::nullopt;
  }
  return linux_files::parse_decimal(std::string_view(name).substr(kNodePrefix.size()));
}

}  // namespace

LinuxCameraSystem::LinuxCameraSystem(CameraRoots roots) : roots_(std::move(roots)) {}

std::optional<std::uint32_t> LinuxCameraSystem::device_list_size() {
  return static_cast<std::uint32_t>(capture_devices().size() * sizeof(CameraObjectId));
}

bool LinuxCameraSystem::read_device_list(std::span<CameraObjectId> devices) {
  const std::vector<CameraObjectId> current = capture_devices();
  std::copy_n(current.begin(), std::min(current.size(), devices.size()), devices.begin());
  return true;
}

std::optional<std::uint32_t> LinuxCameraSystem::running_somewhere(CameraObjectId device) {
  if (device == 0) return std::nullopt;
  const std::string name = std::string(kNodePrefix) + std::to_string(device - 1);
  const fs::path node = class_dir(roots_.sys) / name;
  std::error_code error;
  if (!fs::exists(node, error)) return std::nullopt;  // unplugged since it was listed

  // The node's name under /dev as the kernel gives it, normally videoN.
  const std::string dev_name =
      linux_files::line_value(linux_files::read_text(node / "uevent").value_or(""), "DEVNAME").value_or(name);
  const fs::path dev_root = fs::weakly_canonical(roots_.dev, error);
  if (error) return std::nullopt;
  return held_open_anywhere(dev_root / dev_name) ? 1u : 0u;
}

std::vector<CameraObjectId> LinuxCameraSystem::capture_devices() const {
  std::vector<CameraObjectId> devices;
  std::error_code error;
  for (fs::directory_iterator entry(class_dir(roots_.sys), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::optional<unsigned long> number = node_number(entry->path().filename().string());
    if (!number || *number >= 0xFFFFFFFEul) continue;
    if (is_capture_node(entry->path())) devices.push_back(static_cast<CameraObjectId>(*number + 1));
  }
  std::sort(devices.begin(), devices.end());
  return devices;
}

// udev records the node's V4L2 capabilities (from its own query when the
// device appeared) as ID_V4L_CAPABILITIES; a metadata node lacks
// ":capture:". Without that record, a device's first node (index 0) is its
// capture node and later ones (a camera's metadata node) are not.
bool LinuxCameraSystem::is_capture_node(const fs::path& node) const {
  if (const std::optional<std::string> numbers = linux_files::read_text(node / "dev")) {
    if (const std::optional<std::string> record = linux_files::read_text(roots_.udev_data / ("c" + *numbers))) {
      if (const std::optional<std::string> caps = linux_files::line_value(*record, "E:ID_V4L_CAPABILITIES")) {
        return caps->find(":capture:") != std::string::npos;
      }
    }
  }
  const std::optional<std::string> index = linux_files::read_text(node / "index");
  return !index || *index == "0";
}

// Processes come and go during the walk and other users' descriptors are
// unreadable: whatever cannot be read is passed over.
bool LinuxCameraSystem::held_open_anywhere(const fs::path& device_file) const {
  std::error_code error;
  for (fs::directory_iterator process(roots_.proc, error), end; !error && process != end;
       process.increment(error)) {
    if (!linux_files::parse_decimal(process->path().filename().string())) continue;
    std::error_code fd_error;
    for (fs::directory_iterator fd(process->path() / "fd", fd_error); !fd_error && fd != end;
         fd.increment(fd_error)) {
      std::error_code link_error;
      const fs::path target = fs::read_symlink(fd->path(), link_error);
      if (!link_error && target == device_file) return true;
    }
  }
  return false;
}

bool any_camera_in_use() {
  LinuxCameraSystem system;
  return any_camera_in_use(system);
}

}  // namespace okaylight
