#pragma once

#include <string>
#include <vector>

namespace okaylight {

// One video capture node of a camera, and whether some process, this one
// included, holds it open right now.
struct CaptureNode {
  std::string name;  // the node's device name, e.g. "video0"
  bool held_open = false;
};

// The system's camera capture nodes. Metadata and output nodes of the same
// devices are not capture nodes: holding one open films nothing.
class CaptureNodes {
 public:
  virtual ~CaptureNodes() = default;
  // The nodes as they are now; empty when there are none or they cannot be
  // listed.
  virtual std::vector<CaptureNode> list() = 0;
};

// True when any camera is filming for some process: some capture node is
// held open. Never fails.
bool any_camera_in_use(CaptureNodes& nodes);

// The same question asked of this computer's cameras.
bool any_camera_in_use();

}  // namespace okaylight
