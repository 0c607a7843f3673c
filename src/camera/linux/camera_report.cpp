#include <unistd.h>

#include <chrono>

#include "base/process_tree.hpp"
#include "camera/camera.hpp"
#include "camera/camera_graph.hpp"
#include "camera/linux/capture_nodes.hpp"
#include "camera/linux/pipewire_graph.hpp"

namespace okaylight {

namespace {

// A daemon answers its registry in milliseconds; one that is stuck must not
// hold the page's call for long.
constexpr std::chrono::milliseconds kPipeWireAnswerTime{1000};

}  // namespace

CameraReport camera_report() {
  const long self = getpid();
  if (const std::optional<CameraGraph> graph = read_pipewire_graph(kPipeWireAnswerTime)) {
    return {CameraPath::pipewire, camera_use_in(*graph, process_tree("/proc", self)), camera_count(*graph)};
  }
  LinuxCaptureNodes nodes({}, self);
  return {CameraPath::device_scan, camera_use(nodes), std::nullopt};
}

}  // namespace okaylight
