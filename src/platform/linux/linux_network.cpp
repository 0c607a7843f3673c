#include "platform/linux/linux_network.hpp"

#include <array>
#include <string_view>
#include <system_error>
#include <utility>

#include <glib.h>

#include "platform/linux/link_kind.hpp"
#include "platform/linux/sysfs_files.hpp"
#include "shell/glib_ptr.hpp"

namespace okaylight {

namespace fs = std::filesystem;

namespace {

// Hardware types from <linux/if_arp.h>.
constexpr unsigned long kArphrdEther = 1;
constexpr unsigned long kArphrdPpp = 512;

// Interface names are bytes to the kernel; shown to the user they must be text.
std::string valid_text(const std::string& bytes) {
  const GCharPtr valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

// The answer of one route lookup: the link, or none.
class RouteLookupStore final : public NetworkStore {
 public:
  explicit RouteLookupStore(std::string link) : link_(std::move(link)) {}

  std::optional<Ipv4State> global_ipv4() override {
    if (link_.empty()) return std::nullopt;
    return Ipv4State{valid_text(link_)};
  }

 private:
  std::string link_;
};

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

LinuxNetworkSystem::LinuxNetworkSystem(NetworkRoots roots, LinkKindReader link_kind, PrimaryLinkReader primary_link)
    : roots_(std::move(roots)),
      link_kind_(link_kind ? std::move(link_kind) : LinkKindReader(rtnetlink_link_kind)),
      primary_link_(primary_link ? std::move(primary_link) : PrimaryLinkReader(rtnetlink_primary_link)) {}

std::unique_ptr<NetworkStore> LinuxNetworkSystem::open_store() {
  std::optional<std::string> link = primary_link_();
  if (!link) return nullptr;
  return std::make_unique<RouteLookupStore>(std::move(*link));
}

bool LinuxNetworkSystem::is_vpn_link(const std::string& name) {
  // tun covers tap too: both are the kind "tun".
  if (is_one_of(link_kind_(name), {"tun", "wireguard", "ppp", "xfrm", "vti", "vti6"})) return true;
  // pppd makes its links without a kind; their hardware type gives them away.
  const fs::path link = roots_.sys / "class" / "net" / name;
  return linux_files::parse_decimal(linux_files::read_text(link / "type").value_or("")) == kArphrdPpp;
}

std::optional<std::vector<NetworkInterfaceEntry>> LinuxNetworkSystem::interfaces() {
  std::error_code error;
  fs::directory_iterator entry(roots_.sys / "class" / "net", error);
  if (error) return std::nullopt;
  std::vector<NetworkInterfaceEntry> list;
  for (fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    list.push_back({valid_text(name), type_text(name)});
  }
  return list;
}

std::optional<std::string> LinuxNetworkSystem::type_text(const std::string& name) const {
  const fs::path link = roots_.sys / "class" / "net" / name;
  std::error_code error;
  const std::optional<std::string> devtype =
      linux_files::line_value(linux_files::read_text(link / "uevent").value_or(""), "DEVTYPE");
  if (fs::exists(link / "wireless", error) || fs::exists(link / "phy80211", error) || devtype == "wlan") {
    return "IEEE80211";
  }
  const std::optional<unsigned long> hardware =
      linux_files::parse_decimal(linux_files::read_text(link / "type").value_or(""));
  if (!hardware) return std::nullopt;  // vanished, or no type published
  const std::string kind = link_kind_(name);
  // A network card, or a virtual port that stands for one (a container's
  // veth, macvlan or ipvlan end); bridges, bonds, VLANs and dummies are not.
  if (*hardware == kArphrdEther && is_one_of(kind, {"", "veth", "macvlan", "ipvlan"})) return "Ethernet";
  if (!kind.empty()) return valid_text(kind);
  return hardware_type_name(*hardware);
}

NetInterface active_network() {
  LinuxNetworkSystem system;
  return active_network(system);
}

}  // namespace okaylight
