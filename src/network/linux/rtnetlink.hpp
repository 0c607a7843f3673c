#pragma once

#include <optional>
#include <string>

namespace okaylight {

// The kernel's kind of the named network link as rtnetlink reports it
// ("veth", "tun", "wireguard", "bridge", "dummy", ...); empty for links
// without one (hardware devices, loopback) and when the link cannot be
// asked about.
std::string rtnetlink_link_kind(const std::string& name);

// The link that a packet to the public Internet would leave through, as the
// kernel's route lookup answers it: an IPv4 address is asked first, then an
// IPv6 one, so policy rules, split default routes and IPv6-only links count
// as they do for real traffic. "" when neither has a usable route;
// std::nullopt when the kernel cannot be asked.
std::optional<std::string> rtnetlink_primary_link();

}  // namespace okaylight
