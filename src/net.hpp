#pragma once

#include <string>

namespace okaylight {

// What `active_network` answers: the kind of the primary connection
// ("offline", "vpn", "wifi", "ethernet", "other") and a label to show.
struct NetInterface {
  std::string kind;
  std::string label;
};

}  // namespace okaylight
