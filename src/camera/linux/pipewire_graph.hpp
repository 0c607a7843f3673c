#pragma once

#include <chrono>
#include <optional>

#include "camera/camera_graph.hpp"

namespace okaylight {

// The cameras, links and clients of the PipeWire daemon this session's
// programs reach ($PIPEWIRE_REMOTE, else $XDG_RUNTIME_DIR/pipewire-0), read
// once from its registry; std::nullopt when no daemon answers, or not
// within `timeout`. Runs its own loop on the calling thread.
std::optional<CameraGraph> read_pipewire_graph(std::chrono::milliseconds timeout);

}  // namespace okaylight
