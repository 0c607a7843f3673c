#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "net.hpp"

namespace okaylight {

// Where the Linux network backend reads the links; tests point it at a
// fixture tree.
struct NetworkRoots {
  std::filesystem::path sys = "/sys";
};

// Answers the kernel's link kind of a named link ("" for none).
using LinkKindReader = std::function<std::string(const std::string& name)>;

// Answers which link carries traffic to the Internet: "" for none,
// std::nullopt when the system cannot be asked.
using PrimaryLinkReader = std::function<std::optional<std::string>()>;

// The primary interface is the link the kernel would send a packet to a
// public address through (IPv4, else IPv6); no such route is no global
// state. Types come from /sys/class/net and the link kind: wireless links
// read "IEEE80211", Ethernet ports "Ethernet", other links their kernel
// kind or hardware type name. Tunnels of the kinds VPNs use (tun/tap,
// WireGuard, PPP, IPsec/xfrm) are VPN links whatever their name.
class LinuxNetworkSystem final : public NetworkSystem {
 public:
  explicit LinuxNetworkSystem(NetworkRoots roots = {}, LinkKindReader link_kind = {},
                              PrimaryLinkReader primary_link = {});

  std::unique_ptr<NetworkStore> open_store() override;
  bool is_vpn_link(const std::string& name) override;
  std::optional<std::vector<NetworkInterfaceEntry>> interfaces() override;

 private:
  std::optional<std::string> type_text(const std::string& name) const;

  NetworkRoots roots_;
  LinkKindReader link_kind_;
  PrimaryLinkReader primary_link_;
};

}  // namespace okaylight
