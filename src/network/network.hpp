#pragma once

#include <optional>
#include <string>

namespace okaylight {

// What `active_network` answers: the kind of the primary connection
// ("offline", "vpn", "wifi", "ethernet", "other") and a label to show.
struct NetInterface {
  std::string kind;
  std::string label;
};

// What a link is, as far as a call's readiness cares.
struct LinkKind {
  enum class Category { wifi, ethernet, vpn, other };
  Category category = Category::other;
  // For another link: the system's own name of its type ("bridge",
  // "loopback"); empty when the system gives none.
  std::string type_name;
};

// The way this computer's traffic leaves for the Internet.
class InternetRoute {
 public:
  virtual ~InternetRoute() = default;

  // The name of the link a packet to the public Internet would leave
  // through: "" when no route leads there, std::nullopt when the system
  // cannot be asked.
  virtual std::optional<std::string> link() = 0;
  // The kind of the named link.
  virtual LinkKind kind_of(const std::string& link) = 0;
};

// The answer for traffic leaving through `link` of `kind`. Link and type
// names are bytes to some systems; the label is always UTF-8 text.
NetInterface describe_link(const std::string& link, const LinkKind& kind);

// Names and classifies the primary connection. Never fails: a system that
// cannot be asked is other/"Network", no route offline/"Offline".
NetInterface active_network(InternetRoute& route);

// The same question asked of this computer.
NetInterface active_network();

}  // namespace okaylight
