/*
 * Turns what an `InternetRoute` reports into the kind and label to show, asking for a link's kind
 * only once it has a non-empty name.
 */
#include "network/network.hpp"

#include <glib.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

namespace {

// Bytes that are not UTF-8 become U+FFFD.
std::string valid_text(const std::string& bytes) {
  const GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

}  // namespace

NetInterface describe_link(const std::string& link, const LinkKind& kind) {
  switch (kind.category) {
    case LinkKind::Category::vpn: return {"vpn", "VPN"};
    case LinkKind::Category::wifi: return {"wifi", "Wi-Fi"};
    case LinkKind::Category::ethernet: return {"ethernet", "Ethernet"};
    case LinkKind::Category::other: break;
  }
  // A type name wins over the link's own: type "bridge" on link "br0" is labelled "bridge", and
  // "br0" appears only when the type name is empty.
  return {"other", valid_text(kind.type_name.empty() ? link : kind.type_name)};
}

NetInterface active_network(InternetRoute& route) {
  const std::optional<std::string> link = route.link();
  if (!link) return {"other", "Network"};
  if (link->empty()) return {"offline", "Offline"};
  return describe_link(*link, route.kind_of(*link));
}

}  // namespace okaylight
