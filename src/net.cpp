/*
 * Classifies the primary IPv4 interface into a kind and a label. Its name comes from the store, is
 * tested as a tunnel, and only then is looked up in the interface list, whose type text decides
 * the rest. A step that gets no answer ends the search with its own fallback.
 */
#include "net.hpp"

#include <array>
#include <string_view>

#include <glib.h>

#include "shell/glib_ptr.hpp"

namespace okaylight {

namespace {

// Tunnel names of the BSD family: utun (system VPNs), ppp, ipsec. Compared
// case-sensitively: those drivers never name a link in capitals.
bool has_vpn_name(const std::string& name) {
  constexpr std::array<std::string_view, 3> prefixes = {"utun", "ppp", "ipsec"};
  for (const std::string_view prefix : prefixes) {
    if (std::string_view(name).starts_with(prefix)) return true;
  }
  return false;
}

// Full Unicode lower-casing; bytes that are not UTF-8 become U+FFFD first.
std::string lower_case(const std::string& text) {
  const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  const GCharPtr lower(g_utf8_strdown(valid.get(), -1));
  return lower.get();
}

NetInterface classify_type(const std::string& type, NetInterface provisional) {
  const std::string lower = lower_case(type);
  const auto contains = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
  // Wi-Fi is tested first, so a type naming both it and Ethernet counts as Wi-Fi; "IEEE80211"
  // matches once lowered.
  if (contains("ieee80211") || contains("airport") || contains("wi-fi")) return {"wifi", "Wi-Fi"};
  if (contains("ethernet")) return {"ethernet", "Ethernet"};
  // Without a type the label stays the interface's name; an unrecognised type becomes the label in
  // its original case.
  if (type.empty()) return provisional;
  return {"other", type};
}

}  // namespace

NetInterface active_network(NetworkSystem& system) {
  std::optional<std::string> primary;
  {
    const std::unique_ptr<NetworkStore> store = system.open_store();
    // An unopened store means unknown, not offline.
    if (!store) return {"other", "Network"};
    const std::optional<Ipv4State> ipv4 = store->global_ipv4();
    if (!ipv4) return {"offline", "Offline"};
    primary = ipv4->primary_interface;
  }
  if (!primary || primary->empty()) return {"offline", "Offline"};
  // A name such as "utun3" settles it without asking the system.
  if (has_vpn_name(*primary) || system.is_vpn_link(*primary)) return {"vpn", "VPN"};

  NetInterface provisional{"other", *primary};
  const std::optional<std::vector<NetworkInterfaceEntry>> list = system.interfaces();
  if (!list) return provisional;
  for (const NetworkInterfaceEntry& entry : *list) {
    if (!entry.name || *entry.name != *primary) continue;
    return classify_type(entry.type.value_or(""), std::move(provisional));
  }
  return provisional;
}

}  // namespace okaylight
