#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "network/network.hpp"

namespace okaylight {

// What the kernel tells about one network link.
struct LinuxLinkRecord {
  // A wireless folder or phy80211 link in sysfs, or DEVTYPE=wlan.
  bool wireless = false;
  // The hardware type (ARPHRD_*) from sysfs "type"; std::nullopt when the
  // link vanished or publishes none.
  std::optional<unsigned long> hardware_type;
  // rtnetlink's kind of the link ("veth", "tun", "bridge"...); "" for none.
  std::string kernel_kind;
};

// Tunnels of the kinds VPNs use (tun/tap, WireGuard, PPP, IPsec/xfrm/vti)
// are VPN links whatever their name; then wireless links are Wi-Fi, network
// cards and the virtual ports that stand for one (veth, macvlan, ipvlan)
// Ethernet; other links are named by their kernel kind, else their hardware
// type.
LinkKind classify_link(const LinuxLinkRecord& record);

// Where the Linux network backend reads the links; tests point it at a
// fixture tree.
struct NetworkRoots {
  std::filesystem::path sys = "/sys";
};

// Answers the kernel's kind of a named link ("" for none).
using KernelKindReader = std::function<std::string(const std::string& name)>;

// Answers which link carries traffic to the Internet: "" for none,
// std::nullopt when the system cannot be asked.
using RouteLookup = std::function<std::optional<std::string>()>;

// The route is the kernel's route lookup to a public address (IPv4, else
// IPv6); links are described by /sys/class/net and their rtnetlink kind.
class LinuxInternetRoute final : public InternetRoute {
 public:
  explicit LinuxInternetRoute(NetworkRoots roots = {}, KernelKindReader kernel_kind = {},
                              RouteLookup route_lookup = {});

  std::optional<std::string> link() override;
  LinkKind kind_of(const std::string& link) override;

 private:
  LinuxLinkRecord record_of(const std::string& link) const;

  NetworkRoots roots_;
  KernelKindReader kernel_kind_;
  RouteLookup route_lookup_;
};

}  // namespace okaylight
