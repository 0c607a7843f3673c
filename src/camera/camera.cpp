#include "camera/camera.hpp"

#include <algorithm>

namespace okaylight {

bool any_camera_in_use(CaptureNodes& nodes) {
  const std::vector<CaptureNode> listed = nodes.list();
  return std::any_of(listed.begin(), listed.end(), [](const CaptureNode& node) { return node.held_open; });
}

}  // namespace okaylight
