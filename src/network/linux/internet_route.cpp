#include "network/linux/internet_route.hpp"

#include <array>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/linux_files.hpp"
#include "network/linux/rtnetlink.hpp"

namespace okaylight {

namespace fs = std::filesystem;

namespace {

// Hardware types from <linux/if_arp.h>.
constexpr unsigned long kArphrdEther = 1;
constexpr unsigned long kArphrdPpp = 512;

bool is_one_of(const std::string& text, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// The names the kernel's tools give the hardware types a primary link may have.
std::string hardware_type_name(unsigned long type) {
  constexpr std::array<std::pair<unsigned long, std::string_view>, 12> names = {{
      {32, "infiniband"},
      {280, "can"},
      {512, "ppp"},
      {519, "rawip"},
      {768, "ipip"},
      {769, "tunnel6"},
      {772, "loopback"},
      {776, "sit"},
      {778, "gre"},
      {823, "ip6gre"},
      {65534, "none"},
      {65535, "void"},
  }};
  for (const auto& [number, name] : names) {
    if (number == type) return std::string(name);
  }
  return std::to_string(type);
}

}  // namespace

LinkKind classify_link(const LinuxLinkRecord& record) {
  using Category = LinkKind::Category;
  // tun covers tap too: both are the kind "tun". pppd makes its links
  // without a kind; their hardware type gives them away.
  if (is_one_of(record.kernel_kind, {"tun", "wireguard", "ppp", "xfrm", "vti", "vti6"}) ||
      record.hardware_type == kArphrdPpp) {
    return {Category::vpn, {}};
  }
  if (record.wireless) return {Category::wifi, {}};
  if (!record.hardware_type) return {Category::other, {}};
  // A network card, or a virtual port that stands for one (a container's
  // veth, macvlan or ipvlan end); bridges, bonds, VLANs and dummies are not.
  if (*record.hardware_type == kArphrdEther &&
      is_one_of(record.kernel_kind, {"", "veth", "macvlan", "ipvlan"})) {
    return {Category::ethernet, {}};
  }
  if (!record.kernel_kind.empty()) return {Category::other, record.kernel_kind};
  return {Category::other, hardware_type_name(*record.hardware_type)};
}

LinuxInternetRoute::LinuxInternetRoute(NetworkRoots roots, KernelKindReader kernel_kind,
                                       RouteLookup route_lookup)
    : roots_(std::move(roots)),
      kernel_kind_(kernel_kind ? std::move(kernel_kind) : KernelKindReader(rtnetlink_link_kind)),
      route_lookup_(route_lookup ? std::move(route_lookup) : RouteLookup(rtnetlink_primary_link)) {}

std::optional<std::string> LinuxInternetRoute::link() { return route_lookup_(); }

LinkKind LinuxInternetRoute::kind_of(const std::string& link) { return classify_link(record_of(link)); }

LinuxLinkRecord LinuxInternetRoute::record_of(const std::string& link) const {
  const fs::path folder = roots_.sys / "class" / "net" / link;
  std::error_code error;
  const std::optional<std::string> devtype =
      linux_files::line_value(linux_files::read_text(folder / "uevent").value_or(""), "DEVTYPE");
  return {
      .wireless = fs::exists(folder / "wireless", error) || fs::exists(folder / "phy80211", error) ||
                  devtype == "wlan",
      .hardware_type = linux_files::parse_decimal(linux_files::read_text(folder / "type").value_or("")),
      .kernel_kind = kernel_kind_(link),
  };
}

NetInterface active_network() {
  LinuxInternetRoute route;
  return active_network(route);
}

}  // namespace okaylight
