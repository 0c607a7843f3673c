/*
 * Checks how the link that carries the Internet route becomes the kind and label of a
 * NetInterface. One test feeds active_network() from an in-memory route, one gives classify_link()
 * bare records, and the rest drive active_network() through LinuxInternetRoute over a made-up
 * sysfs tree. For that last group, links() fills the tree and primary_link names the route's link
 * before ask() puts the two together. Link kinds and the route's answer come from callbacks, so
 * the results do not depend on the network of the machine running the tests.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/linux/internet_route.hpp"
#include "network/network.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;

// A route as a script gives it, recording which links were asked about.
class FakeInternetRoute final : public InternetRoute {
 public:
  // nullopt and "" are different answers: the first must end as the label "Network", the second as
  // "Offline".
  std::optional<std::string> route_link;
  std::map<std::string, LinkKind> kinds;
  std::vector<std::string> asked;

  std::optional<std::string> link() override { return route_link; }
  // Notes the name before the lookup, so a link missing from kinds still counts as asked about.
  // Such a link gets a default LinkKind, which active_network() has to show by the link's name.
  LinkKind kind_of(const std::string& link) override {
    asked.push_back(link);
    const auto found = kinds.find(link);
    return found == kinds.end() ? LinkKind{} : found->second;
  }
};

using Category = LinkKind::Category;

TEST(ActiveNetwork, DescribesTheLinkOfTheRoute) {
  // The bytes \xff and \xfe cannot occur in valid UTF-8. One sits in a link name and the other in
  // a type name, because either text can become the label.
  const std::map<std::string, LinkKind> kinds = {
      {"wlan0", {Category::wifi, {}}},       {"enp3s0", {Category::ethernet, {}}},
      {"corp0", {Category::vpn, {}}},        {"br0", {Category::other, "bridge"}},
      {"odd0", {Category::other, {}}},       {"en\xff", {Category::other, {}}},
      {"x0", {Category::other, "kind\xfe"}},
  };
  struct Case {
    std::optional<std::string> link;
    NetInterface expected;
    // The exact lookups expected, in order. An empty list means kind_of() must not be called at
    // all, as there is no link to ask about.
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {"other", "Network"}, {}},  // the system cannot be asked
      {"", {"offline", "Offline"}, {}},          // no route to the Internet
      {"wlan0", {"wifi", "Wi-Fi"}, {"wlan0"}},
      {"enp3s0", {"ethernet", "Ethernet"}, {"enp3s0"}},
      {"corp0", {"vpn", "VPN"}, {"corp0"}},
      {"br0", {"other", "bridge"}, {"br0"}},                // another link shows its type
      {"odd0", {"other", "odd0"}, {"odd0"}},                // ... or its name without one
      {"gone0", {"other", "gone0"}, {"gone0"}},             // a link the system no longer knows
      {"en\xff", {"other", "en\xEF\xBF\xBD"}, {"en\xff"}},  // shown as text, asked by its bytes
      {"x0", {"other", "kind\xEF\xBF\xBD"}, {"x0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.value_or("(cannot ask)"));
    // A new route for each case, since asked keeps growing over the life of the object.
    FakeInternetRoute route;
    route.route_link = c.link;
    route.kinds = kinds;
    const NetInterface answer = active_network(route);
    EXPECT_EQ(answer.kind, c.expected.kind);
    EXPECT_EQ(answer.label, c.expected.label);
    // A name already turned into text would show up here as "en\xEF\xBF\xBD" and would also miss
    // its entry in kinds.
    EXPECT_EQ(route.asked, c.asked);
  }
}

TEST(LinuxNetwork, ClassifiesLinksByTheirKernelRecord) {
  struct Case {
    const char* name;
    LinuxLinkRecord record;
    LinkKind expected;
  };
  // Each record holds the wireless flag, the hardware type number and the kind, in that order.
  // Several rows fix which one wins: a tunnel kind beats both type 1 and the wireless flag, and
  // "bridge" beats type 1, while wireless needs no type number. Without a kind, the number
  // decides, and one with no known name is shown as its digits, such as "801".
  const std::vector<Case> cases = {
      {"network card", {false, 1, ""}, {Category::ethernet, {}}},
      {"container veth end", {false, 1, "veth"}, {Category::ethernet, {}}},
      {"macvlan", {false, 1, "macvlan"}, {Category::ethernet, {}}},
      {"ipvlan", {false, 1, "ipvlan"}, {Category::ethernet, {}}},
      {"wireless card", {true, 1, ""}, {Category::wifi, {}}},
      {"wireless without a published type", {true, std::nullopt, ""}, {Category::wifi, {}}},
      {"tun", {false, 65534, "tun"}, {Category::vpn, {}}},
      {"tap (kind tun, Ethernet type)", {false, 1, "tun"}, {Category::vpn, {}}},
      {"WireGuard", {false, 65534, "wireguard"}, {Category::vpn, {}}},
      {"ppp kind", {false, 512, "ppp"}, {Category::vpn, {}}},
      {"pppd link without a kind", {false, 512, ""}, {Category::vpn, {}}},
      {"xfrm", {false, 65534, "xfrm"}, {Category::vpn, {}}},
      {"vti", {false, 768, "vti"}, {Category::vpn, {}}},
      {"vti6", {false, 769, "vti6"}, {Category::vpn, {}}},
      {"a tunnel that also looks wireless", {true, 65534, "wireguard"}, {Category::vpn, {}}},
      {"bridge", {false, 1, "bridge"}, {Category::other, "bridge"}},
      {"dummy", {false, 1, "dummy"}, {Category::other, "dummy"}},
      {"gre", {false, 778, "gre"}, {Category::other, "gre"}},
      {"loopback", {false, 772, ""}, {Category::other, "loopback"}},
      {"no hardware", {false, 65534, ""}, {Category::other, "none"}},
      {"unnamed hardware type", {false, 801, ""}, {Category::other, "801"}},
      {"vanished or untyped", {false, std::nullopt, "veth"}, {Category::other, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkKind kind = classify_link(c.record);
    EXPECT_EQ(kind.category, c.expected.category);
    EXPECT_EQ(kind.type_name, c.expected.type_name);
  }
}

// One made-up interface. The first four fields become files and folders under sys/class/net, while
// kind is answered by a callback.
struct Link {
  std::string name;
  std::string type;  // hardware type number, or "" for none published
  std::string devtype;
  // Adds an empty "wireless" folder to the interface, a second sign of Wi-Fi beside the devtype.
  bool wireless_folder = false;
  std::string kind;
};

struct LinuxNetworkFixture {
  FixtureTree tree;
  std::map<std::string, std::string> kinds;
  // What the kernel's route lookup answers.
  std::optional<std::string> primary_link;

  // Can be called with any list of links. Empty fields leave their file or line out rather than
  // writing it blank, so the code under test meets a missing entry.
  void links(const std::vector<Link>& links) {
    for (const Link& link : links) {
      const std::string dir = "sys/class/net/" + link.name + "/";
      tree.write(dir + "uevent", "INTERFACE=" + link.name + "\n" +
                                     (link.devtype.empty() ? "" : "DEVTYPE=" + link.devtype + "\n"));
      if (!link.type.empty()) tree.write(dir + "type", link.type + "\n");
      if (link.wireless_folder) tree.folder(dir + "wireless");
      // Stored even when empty, which reads the same as a name that was never added.
      kinds[link.name] = link.kind;
    }
  }

  // Builds the route anew from the current fields, so primary_link may be set up to the moment of
  // this call. The callbacks hold this and are used within the call.
  NetInterface ask() {
    LinuxInternetRoute route(
        {tree / "sys"},
        [this](const std::string& name) {
          const auto found = kinds.find(name);
          return found == kinds.end() ? std::string() : found->second;
        },
        [this] { return primary_link; });
    return active_network(route);
  }
};

// wlan1 has the wlan devtype without the wireless folder, so the devtype alone must be enough.
// ppp0 and dialup differ just in name, which must not matter. new0 publishes no type, and gone0,
// used below, is left out on purpose.
const std::vector<Link> kLinks = {
    {"lo", "772", "", false, ""},          {"enp3s0", "1", "", false, ""},
    {"wlp2s0", "1", "wlan", true, ""},     {"wlan1", "1", "wlan", false, ""},
    {"eth0", "1", "", false, "veth"},      {"br0", "1", "bridge", false, "bridge"},
    {"dummy0", "1", "", false, "dummy"},   {"tun0", "65534", "", false, "tun"},
    {"tap0", "1", "", false, "tun"},       {"wg0", "65534", "wireguard", false, "wireguard"},
    {"ppp0", "512", "", false, ""},        {"dialup", "512", "", false, ""},
    {"xfrm0", "65534", "", false, "xfrm"}, {"gre1", "778", "", false, "gre"},
    {"odd0", "65534", "", false, ""},      {"new0", "", "", false, ""},
};

TEST(LinuxNetwork, TheRouteLookupNamesThePrimaryInterface) {
  const std::vector<std::pair<std::optional<std::string>, NetInterface>> cases = {
      {"enp3s0", {"ethernet", "Ethernet"}},
      {"", {"offline", "Offline"}},          // no route to the Internet
      {std::nullopt, {"other", "Network"}},  // the kernel cannot be asked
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

// Follows links from their sysfs entries to the final label. For example, tap0 has type 1 like a
// network card, but its kind "tun" makes it a VPN, and new0 has no type to show and falls back to
// its name.
TEST(LinuxNetwork, ClassifiesLinksByTheirKernelType) {
  const std::vector<std::pair<std::string, NetInterface>> cases = {
      {"enp3s0", {"ethernet", "Ethernet"}},
      {"wlp2s0", {"wifi", "Wi-Fi"}},
      {"wlan1", {"wifi", "Wi-Fi"}},
      {"eth0", {"ethernet", "Ethernet"}},
      {"br0", {"other", "bridge"}},
      {"dummy0", {"other", "dummy"}},
      {"tun0", {"vpn", "VPN"}},
      {"tap0", {"vpn", "VPN"}},
      {"wg0", {"vpn", "VPN"}},
      {"ppp0", {"vpn", "VPN"}},
      {"dialup", {"vpn", "VPN"}},
      {"xfrm0", {"vpn", "VPN"}},
      {"gre1", {"other", "gre"}},
      {"lo", {"other", "loopback"}},
      {"odd0", {"other", "none"}},
      {"new0", {"other", "new0"}},
      {"gone0", {"other", "gone0"}},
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
  const std::string name = "en\xff";
  // With no type published, the label has to come from the name, which is the text under test
  // here. The folder in the tree carries the raw byte.
  fixture.links({{name, "", "", false, ""}});
  fixture.primary_link = name;
  // The three bytes are U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(fixture.ask().label, "en\xEF\xBF\xBD");
}

}  // namespace
}  // namespace okaylight
