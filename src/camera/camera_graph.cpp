/*
 * Reads a snapshot of PipeWire's graph to tell whether another program films. Nodes and clients
 * are indexed by id, then each active link from a camera node is followed to its consumer and on
 * to that consumer's client. The first consumer not known to be this program decides the answer.
 */
#include "camera/camera_graph.hpp"

#include <algorithm>
#include <map>

namespace okaylight {

namespace {

constexpr std::string_view kCameraClass = "Video/Source";

// Either pid is enough, but a sandboxed client never counts as ours, even when a pid matches.
bool is_ours(const GraphClient& client, const std::set<long>& own_pids) {
  if (!client.sandboxed_app.empty()) return false;
  return (client.socket_pid && own_pids.contains(*client.socket_pid)) ||
         (client.process_id && own_pids.contains(*client.process_id));
}

// The consumer's name as a person knows it: the application's, else its
// program file's.
std::string holder_of(const GraphNode* consumer, const GraphClient* client) {
  if (consumer && !consumer->application.empty()) return consumer->application;
  if (!client) return {};
  return client->application.empty() ? client->binary : client->application;
}

}  // namespace

int camera_count(const CameraGraph& graph) {
  return static_cast<int>(std::count_if(graph.nodes.begin(), graph.nodes.end(), [](const GraphNode& node) {
    return node.media_class == kCameraClass;
  }));
}

CameraUse camera_use_in(const CameraGraph& graph, const std::set<long>& own_pids) {
  std::map<std::uint32_t, const GraphNode*> nodes;
  for (const GraphNode& node : graph.nodes) nodes.emplace(node.id, &node);
  std::map<std::uint32_t, const GraphClient*> clients;
  for (const GraphClient& client : graph.clients) clients.emplace(client.id, &client);

  for (const GraphLink& link : graph.links) {
    // A link that is not active does not count as filming.
    if (!link.active) continue;
    const auto source = nodes.find(link.output_node);
    if (source == nodes.end() || source->second->media_class != kCameraClass) continue;
    // A consumer this client may not see is someone else's.
    const auto found_consumer = nodes.find(link.input_node);
    const GraphNode* consumer = found_consumer == nodes.end() ? nullptr : found_consumer->second;
    const GraphClient* client = nullptr;
    if (consumer && consumer->client_id) {
      const auto found_client = clients.find(*consumer->client_id);
      if (found_client != clients.end()) client = found_client->second;
    }
    // Only a client known to be ours is passed over. Without a client the camera counts as in use,
    // with an empty holder if the node names no application.
    if (client && is_ours(*client, own_pids)) continue;
    return {true, holder_of(consumer, client)};
  }
  return {};
}

}  // namespace okaylight
