#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace okaylight {

// What `active_network` answers: the kind of the primary connection
// ("offline", "vpn", "wifi", "ethernet", "other") and a label to show.
struct NetInterface {
  std::string kind;
  std::string label;
};

// The system's global IPv4 state: which interface carries the traffic.
// std::nullopt when the name is absent or not a text.
struct Ipv4State {
  std::optional<std::string> primary_interface;
};

// One entry of the system's list of network interfaces: its device name
// and its type text, each std::nullopt when the system gives none.
struct NetworkInterfaceEntry {
  std::optional<std::string> name;
  std::optional<std::string> type;
};

// A snapshot of the system's network state, opened for one question.
class NetworkStore {
 public:
  virtual ~NetworkStore() = default;
  // std::nullopt when the system publishes no global IPv4 state.
  virtual std::optional<Ipv4State> global_ipv4() = 0;
};

// The reads the active-network probe makes. Each backend answers them from
// its system's own network configuration.
class NetworkSystem {
 public:
  virtual ~NetworkSystem() = default;

  // nullptr when the network state cannot be read at all.
  virtual std::unique_ptr<NetworkStore> open_store() = 0;
  // Whether the named link is a tunnel of a kind that VPNs use, as the
  // system knows it (the name alone says nothing on some systems).
  virtual bool is_vpn_link(const std::string& name) = 0;
  // std::nullopt when the list cannot be had.
  virtual std::optional<std::vector<NetworkInterfaceEntry>> interfaces() = 0;
};

// Names and classifies the primary network interface. Never fails: a state
// that cannot be read is other/"Network", no IPv4 state offline/"Offline",
// an interface that cannot be typed other/its name.
NetInterface active_network(NetworkSystem& system);

// The same question asked of this computer.
NetInterface active_network();

}  // namespace okaylight
