#pragma once

#include <optional>
#include <string>
#include <vector>

namespace okaylight {

// Whether a camera films for another application, and which one when that
// can be told.
struct CameraUse {
  bool in_use = false;
  std::string holder;  // the application's or process's name; empty when unknown
};

// One video capture node of a camera, and whether a process other than this
// program (its own process tree: the web and GPU processes are its
// children) holds it open right now.
struct CaptureNode {
  std::string name;  // the node's device name, e.g. "video0"
  bool held_open = false;
  std::string held_by;  // the holding process's name, when readable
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

// In use when some capture node is held open by another program; the
// first such node's holder is named. Never fails.
CameraUse camera_use(CaptureNodes& nodes);

// Which way this computer's answer was found: PipeWire's graph, where a
// PipeWire daemon answers (it holds the devices itself, so the device files
// say nothing of who films), else the device files' holders.
enum class CameraPath { pipewire, device_scan };

struct CameraReport {
  CameraPath path = CameraPath::device_scan;
  CameraUse use;
  // PipeWire's camera nodes, where PipeWire answered.
  std::optional<int> cameras;
};

// "pipewire" or "/dev/video scan".
const char* camera_path_name(CameraPath path);

// The question asked of this computer's cameras, about programs other than
// this one. Never fails: what cannot be asked reads as not in use.
CameraReport camera_report();

}  // namespace okaylight
