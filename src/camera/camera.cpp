/*
 * Picks the first capture node held open by another program and gives names to the two detection
 * paths.
 */
#include "camera/camera.hpp"

namespace okaylight {

CameraUse camera_use(CaptureNodes& nodes) {
  for (const CaptureNode& node : nodes.list()) {
    if (node.held_open) return {true, node.held_by};
  }
  return {};
}

const char* camera_path_name(CameraPath path) {
  return path == CameraPath::pipewire ? "pipewire" : "/dev/video scan";
}

}  // namespace okaylight
