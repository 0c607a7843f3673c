#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/camera.hpp"

namespace okaylight {

// What a camera server's media graph (PipeWire's) says about its cameras
// and who reads from them, as much as the decision needs.

struct GraphNode {
  std::uint32_t id = 0;
  std::string media_class;                 // "Video/Source" for a camera
  std::string application;                 // application.name on the node, if any
  std::optional<std::uint32_t> client_id;  // the client that made the node
};

struct GraphLink {
  std::uint32_t output_node = 0;
  std::uint32_t input_node = 0;
  bool active = false;  // frames flow; a link still negotiating or paused carries none
};

struct GraphClient {
  std::uint32_t id = 0;
  // The peer's process as the daemon saw it on the socket; for a client
  // that came through the camera portal, the portal's.
  std::optional<long> socket_pid;
  // The process as the client itself says (application.process.id).
  std::optional<long> process_id;
  std::string application;  // application.name
  std::string binary;       // application.process.binary
  // The sandboxed application the camera portal let in
  // (pipewire.access.portal.app_id); empty for programs outside a sandbox,
  // this one among them.
  std::string sandboxed_app;
};

struct CameraGraph {
  std::vector<GraphNode> nodes;
  std::vector<GraphLink> links;
  std::vector<GraphClient> clients;
};

// Whether some camera node streams to a consumer outside `own_pids` (this
// program's process tree) over an active link, and who that consumer is.
// A consumer is ours when its client's socket peer or its own stated
// process is one of ours: WebKit's web process reaches the camera either
// directly or through the camera portal, which hands it a connection the
// portal opened (the socket peer is then the portal, and the web process
// states its own id and name on it). A sandboxed application's stated
// process id counts from its own namespace, so it never names one of ours.
CameraUse camera_use_in(const CameraGraph& graph, const std::set<long>& own_pids);

// The graph's camera nodes.
int camera_count(const CameraGraph& graph);

}  // namespace okaylight
