#pragma once

#include <string>

namespace okaylight {

// The kernel's kind of the named network link as rtnetlink reports it
// ("veth", "tun", "wireguard", "bridge", "dummy", ...); empty for links
// without one (hardware devices, loopback) and when the link cannot be
// asked about.
std::string rtnetlink_link_kind(const std::string& name);

}  // namespace okaylight
