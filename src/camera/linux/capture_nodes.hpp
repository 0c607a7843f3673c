#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "camera/camera.hpp"

namespace okaylight {

// What udev and sysfs record about one V4L2 node.
struct V4l2NodeRecord {
  // udev's ID_V4L_CAPABILITIES (e.g. ":capture:"), taken from the node's own
  // query when the device appeared; std::nullopt without a udev record.
  std::optional<std::string> capabilities;
  // The node's index within its device (sysfs "index"); std::nullopt when
  // the kernel publishes none.
  std::optional<std::string> index;
};

// Whether a V4L2 node films. udev's capabilities say so where they exist (a
// metadata or output node lacks ":capture:"); without them, a device's
// first node (index 0) is its capture node and later ones (a camera's
// metadata node) are not.
bool is_capture_node(const V4l2NodeRecord& record);

// N of a "videoN" node name; other V4L2 nodes (vbi, radio, subdevices) are
// no cameras and give std::nullopt.
std::optional<unsigned long> video_node_number(std::string_view name);

// Where the Linux camera backend reads the system; tests point these at
// fixture trees.
struct CameraRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
  std::filesystem::path proc = "/proc";
  std::filesystem::path udev_data = "/run/udev/data";
};

// The V4L2 video capture nodes under /sys/class/video4linux, in node order;
// a node is held open while some process outside `self`'s process tree has
// a /proc/*/fd link to its device file (this program's web process lets go
// of the camera a moment before the page asks). Nothing here opens a
// device.
class LinuxCaptureNodes final : public CaptureNodes {
 public:
  explicit LinuxCaptureNodes(CameraRoots roots = {}, long self = getpid());

  std::vector<CaptureNode> list() override;

 private:
  V4l2NodeRecord record_of(const std::filesystem::path& node) const;

  CameraRoots roots_;
  long self_;
};

}  // namespace okaylight
