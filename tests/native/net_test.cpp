/*
 * Tests how the active network becomes a kind and a label, at two levels. First active_network
 * runs on a scripted NetworkSystem, which fixes the order of its decisions and when it may skip
 * reading the interface list. Then the same function runs on LinuxNetworkSystem, fed with a fake
 * sys tree, a table of link kinds and a scripted route lookup. Neither level depends on the
 * network of the machine running the tests.
 */
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net.hpp"
#include "platform/linux/linux_network.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;

// A network configuration that answers from a script and records whether
// the interface list was asked for.
class ScriptedNetwork final : public NetworkSystem {
 public:
  bool store_opens = true;
  std::optional<Ipv4State> ipv4;
  std::set<std::string> vpn_links;
  std::optional<std::vector<NetworkInterfaceEntry>> list;
  bool list_read = false;

  std::unique_ptr<NetworkStore> open_store() override {
    // Null says that the store cannot be opened at all, which is reported as "other"; an open
    // store without a state means offline.
    if (!store_opens) return nullptr;
    return std::make_unique<Store>(ipv4);
  }
  bool is_vpn_link(const std::string& name) override { return vpn_links.contains(name); }
  std::optional<std::vector<NetworkInterfaceEntry>> interfaces() override {
    // Set before the answer is known, so a request counts even when the list turns out to be
    // missing.
    list_read = true;
    return list;
  }

 private:
  struct Store final : NetworkStore {
    explicit Store(std::optional<Ipv4State> state) : state(std::move(state)) {}
    std::optional<Ipv4State> global_ipv4() override { return state; }
    std::optional<Ipv4State> state;
  };
};

using Entries = std::vector<NetworkInterfaceEntry>;

// Names and types contradict each other on purpose in places: utun4 claims to be Wi-Fi and UTUN0
// Ethernet, so the result shows whether name or type decided. The order matters too, as en9
// appears twice with different types.
const Entries kDesk = {
    {std::nullopt, "Ethernet"},  // an interface without a name is passed over
    {"en0", "IEEE80211"},
    {"en5", "USB 10/100/1000 LAN ETHERNET"},
    {"bridge0", "Bridge"},
    {"en7", std::nullopt},
    {"en8", ""},
    {"UTUN0", "Ethernet"},
    {"utun4", "IEEE80211"},
    {"en9", "AirPort"},
    {"en9", "Ethernet"},  // a later interface of the same name is never looked at
    {"wl0", "Wi-Fi"},
};

struct NetworkCase {
  const char* name;
  bool store_opens;
  std::optional<Ipv4State> ipv4;
  std::optional<Entries> list;
  NetInterface expected;
  bool list_read;
};

// The steps run from cheap to costly: store, global state, primary name, VPN name, and only then
// the interface list. A case that is settled earlier expects list_read to be false. When the list
// gives no usable type, the label falls back to the interface's name, as with en7 and en3.
TEST(ActiveNetwork, ClassifiesThePrimaryInterface) {
  const std::vector<NetworkCase> cases = {
      {"store cannot be opened", false, Ipv4State{"en0"}, kDesk, {"other", "Network"}, false},
      {"no global IPv4 state", true, std::nullopt, kDesk, {"offline", "Offline"}, false},
      {"no primary name", true, Ipv4State{std::nullopt}, kDesk, {"offline", "Offline"}, false},
      {"empty primary name", true, Ipv4State{""}, kDesk, {"offline", "Offline"}, false},
      {"utun while Wi-Fi is up", true, Ipv4State{"utun4"}, kDesk, {"vpn", "VPN"}, false},
      {"ppp", true, Ipv4State{"ppp0"}, kDesk, {"vpn", "VPN"}, false},
      {"ipsec", true, Ipv4State{"ipsec0"}, kDesk, {"vpn", "VPN"}, false},
      {"upper-case UTUN is not a VPN name", true, Ipv4State{"UTUN0"}, kDesk, {"ethernet", "Ethernet"}, true},
      {"IEEE80211 type", true, Ipv4State{"en0"}, kDesk, {"wifi", "Wi-Fi"}, true},
      {"ethernet in any case", true, Ipv4State{"en5"}, kDesk, {"ethernet", "Ethernet"}, true},
      {"first interface of the name decides", true, Ipv4State{"en9"}, kDesk, {"wifi", "Wi-Fi"}, true},
      {"wi-fi type", true, Ipv4State{"wl0"}, kDesk, {"wifi", "Wi-Fi"}, true},
      {"other type keeps its letters", true, Ipv4State{"bridge0"}, kDesk, {"other", "Bridge"}, true},
      {"missing type", true, Ipv4State{"en7"}, kDesk, {"other", "en7"}, true},
      {"empty type", true, Ipv4State{"en8"}, kDesk, {"other", "en8"}, true},
      {"name nobody carries", true, Ipv4State{"en3"}, kDesk, {"other", "en3"}, true},
      {"no interface list", true, Ipv4State{"en0"}, std::nullopt, {"other", "en0"}, true},
      {"empty interface list", true, Ipv4State{"en0"}, Entries{}, {"other", "en0"}, true},
  };
  for (const NetworkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new network for each case, so list_read starts out false again.
    ScriptedNetwork network;
    network.store_opens = c.store_opens;
    network.ipv4 = c.ipv4;
    network.list = c.list;
    const NetInterface answer = active_network(network);
    EXPECT_EQ(answer.kind, c.expected.kind);
    EXPECT_EQ(answer.label, c.expected.label);
    EXPECT_EQ(network.list_read, c.list_read);
  }
}

TEST(ActiveNetwork, ATunnelLinkIsAVpnWhateverItsName) {
  ScriptedNetwork network;
  network.ipv4 = Ipv4State{"wg-office"};
  // The system itself reports the link as a tunnel. That settles the matter before the list is
  // read, as a known VPN name would.
  network.vpn_links = {"wg-office"};
  network.list = kDesk;
  const NetInterface answer = active_network(network);
  EXPECT_EQ(answer.kind, "vpn");
  EXPECT_EQ(answer.label, "VPN");
  EXPECT_FALSE(network.list_read);
}

// Describes one link as the kernel would show it. All but the kind turn into files and folders of
// the fake tree; the kind is answered by the lookup function in ask().
struct Link {
  std::string name;
  std::string type;  // hardware type number, or "" for none published
  std::string devtype;
  bool wireless_folder = false;
  std::string kind;
};

// Joins the three sources LinuxNetworkSystem draws on: the tree, the link kinds and the route
// lookup. Call links() and set primary_link before ask().
struct LinuxNetworkFixture {
  FixtureTree tree;
  std::map<std::string, std::string> kinds;
  // What the kernel's route lookup answers.
  std::optional<std::string> primary_link;

  void links(const std::vector<Link>& links) {
    for (const Link& link : links) {
      const std::string dir = "sys/class/net/" + link.name + "/";
      tree.write(dir + "uevent",
                 "INTERFACE=" + link.name + "\n" + (link.devtype.empty() ? "" : "DEVTYPE=" + link.devtype + "\n"));
      // A link without a type gets no type file at all, which is a different case from an empty or
      // zero one.
      if (!link.type.empty()) tree.write(dir + "type", link.type + "\n");
      if (link.wireless_folder) tree.folder(dir + "wireless");
      kinds[link.name] = link.kind;
    }
  }

  NetInterface ask() {
    LinuxNetworkSystem system(
        {tree / "sys"},
        [this](const std::string& name) {
          const auto found = kinds.find(name);
          // An empty string stands both for a link without a kind and for one that is not in the
          // table.
          return found == kinds.end() ? std::string() : found->second;
        },
        [this] { return primary_link; });
    return active_network(system);
  }
};

// Each row isolates a clue. wlan1 is wireless by its devtype alone, without the folder. tap0 has
// the same type number as enp3s0 but is a tunnel by its kind, and dialup has no telling name, only
// the number it shares with ppp0. The kind also keeps br0 and dummy0 from passing as Ethernet,
// while the veth link eth0 does count as such.
const std::vector<Link> kLinks = {
    {"lo", "772", "", false, ""},
    {"enp3s0", "1", "", false, ""},
    {"wlp2s0", "1", "wlan", true, ""},
    {"wlan1", "1", "wlan", false, ""},
    {"eth0", "1", "", false, "veth"},
    {"br0", "1", "bridge", false, "bridge"},
    {"dummy0", "1", "", false, "dummy"},
    {"tun0", "65534", "", false, "tun"},
    {"tap0", "1", "", false, "tun"},
    {"wg0", "65534", "wireguard", false, "wireguard"},
    {"ppp0", "512", "", false, ""},
    {"dialup", "512", "", false, ""},
    {"xfrm0", "65534", "", false, "xfrm"},
    {"gre1", "778", "", false, "gre"},
    {"odd0", "65534", "", false, ""},
    {"new0", "", "", false, ""},
};

TEST(LinuxNetwork, TheRouteLookupNamesThePrimaryInterface) {
  // An empty name and no answer must stay apart: the first is a successful lookup that found no
  // route and means offline, the second leaves the state unknown and gives "other".
  const std::vector<std::pair<std::optional<std::string>, NetInterface>> cases = {
      {"enp3s0", {"ethernet", "Ethernet"}},
      {"", {"offline", "Offline"}},              // no route to the Internet
      {std::nullopt, {"other", "Network"}},      // the kernel cannot be asked
  };
  for (const auto& [link, expected] : cases) {
    SCOPED_TRACE(link.value_or("(cannot ask)"));
    LinuxNetworkFixture fixture;
    fixture.links(kLinks);
    fixture.primary_link = link;
    const NetInterface answer = fixture.ask();
    EXPECT_EQ(answer.kind, expected.kind);
    EXPECT_EQ(answer.label, expected.label);
  }
}

TEST(LinuxNetwork, ClassifiesLinksByTheirKernelType) {
  // Labels of the "other" links show the fallbacks: the kind if there is one (gre1), else a word
  // for the hardware type (lo, odd0), else the name itself. new0 has no type file and gone0 is not
  // in the tree at all, yet both end with their name.
  const std::vector<std::pair<std::string, NetInterface>> cases = {
      {"enp3s0", {"ethernet", "Ethernet"}}, {"wlp2s0", {"wifi", "Wi-Fi"}},  {"wlan1", {"wifi", "Wi-Fi"}},
      {"eth0", {"ethernet", "Ethernet"}},   {"br0", {"other", "bridge"}},   {"dummy0", {"other", "dummy"}},
      {"tun0", {"vpn", "VPN"}},             {"tap0", {"vpn", "VPN"}},       {"wg0", {"vpn", "VPN"}},
      {"ppp0", {"vpn", "VPN"}},             {"dialup", {"vpn", "VPN"}},     {"xfrm0", {"vpn", "VPN"}},
      {"gre1", {"other", "gre"}},           {"lo", {"other", "loopback"}},  {"odd0", {"other", "none"}},
      {"new0", {"other", "new0"}},          {"gone0", {"other", "gone0"}},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    LinuxNetworkFixture fixture;
    fixture.links(kLinks);
    fixture.primary_link = name;
    const NetInterface answer = fixture.ask();
    EXPECT_EQ(answer.kind, expected.kind);
    EXPECT_EQ(answer.label, expected.label);
  }
}

TEST(LinuxNetwork, NamesThatAreNotUtf8AreShownAsText) {
  LinuxNetworkFixture fixture;
  // The byte 0xFF never occurs in valid UTF-8, though a Linux interface name may hold it.
  const std::string name = "en\xff";
  fixture.links({{name, "", "", false, ""}});
  fixture.primary_link = name;
  // With no type or kind to show, the label is the name, in which the bad byte has become U+FFFD,
  // the three bytes EF BF BD. The text is then valid UTF-8.
  EXPECT_EQ(fixture.ask().label, "en\xEF\xBF\xBD");
}

}  // namespace
}  // namespace okaylight
