/*
 * Asks the kernel over a routing netlink socket for one link by name and picks the link's kind out
 * of the reply. The request is a fixed header followed by one name attribute; the reply is checked
 * against its own length fields before it is walked. The kind sits two levels deep, so the same
 * attribute walker runs once over the message and again inside the link info. Failures on the way
 * yield an empty string, the same answer as for a link without a kind.
 */
#include "platform/linux/link_kind.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace okaylight {

namespace {

class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice.
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Walks the attributes that follow a header inside `data`.
template <class Visit>
void for_each_attribute(const unsigned char* data, std::size_t length, Visit visit) {
  while (length >= sizeof(rtattr)) {
    rtattr attribute;
    std::memcpy(&attribute, data, sizeof attribute);
    // A length below the attribute header or beyond the remaining bytes ends the walk, so the
    // visitor gets no range outside the buffer.
    if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > length) return;
    // The mask strips the nested and byte-order flag bits, so a type compares equal with or
    // without them.
    visit(static_cast<unsigned short>(attribute.rta_type & NLA_TYPE_MASK), data + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
    const std::size_t step = RTA_ALIGN(attribute.rta_len);
    // The last attribute may lack padding: with 9 bytes left and rta_len 9, step is 12, and
    // subtracting it would wrap the unsigned length.
    if (step >= length) return;
    data += step;
    length -= step;
  }
}

std::string attribute_text(const unsigned char* data, std::size_t length) {
  const auto* text = reinterpret_cast<const char*>(data);
  return std::string(text, strnlen(text, length));
}

}  // namespace

std::string rtnetlink_link_kind(const std::string& name) {
  // The kernel's name limit counts the closing NUL, so 15 characters is the longest name that fits
  // the attribute buffer.
  if (name.empty() || name.size() >= IFNAMSIZ) return {};
  NetlinkSocket socket_;
  if (socket_.fd() < 0) return {};

  struct Request {
    nlmsghdr header;
    ifinfomsg link;
    alignas(NLMSG_ALIGNTO) unsigned char attributes[RTA_SPACE(IFNAMSIZ)];
  } request{};
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.link.ifi_family = AF_UNSPEC;
  rtattr name_attribute{};
  name_attribute.rta_type = IFLA_IFNAME;
  name_attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(name.size() + 1));
  std::memcpy(request.attributes, &name_attribute, sizeof name_attribute);
  std::memcpy(request.attributes + RTA_LENGTH(0), name.c_str(), name.size() + 1);
  // For "veth0" the attribute takes 4 + 6 = 10 bytes, padded to 12, and the message 32 + 12 = 44.
  request.header.nlmsg_len =
      static_cast<unsigned>(NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_SPACE(name.size() + 1));

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(socket_.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    return {};
  }

  alignas(nlmsghdr) std::array<unsigned char, 32768> reply;
  const ssize_t received = recv(socket_.fd(), reply.data(), reply.size(), 0);
  // The signed cast keeps a recv result of -1 below the minimum instead of turning it into a huge
  // unsigned number.
  if (received < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(ifinfomsg)))) return {};
  nlmsghdr header;
  std::memcpy(&header, reply.data(), sizeof header);
  if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len > static_cast<std::size_t>(received) ||
      header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
    return {};  // NLMSG_ERROR: no such link
  }

  const std::size_t offset = NLMSG_LENGTH(sizeof(ifinfomsg));
  std::string kind;
  for_each_attribute(reply.data() + NLMSG_ALIGN(offset), header.nlmsg_len - NLMSG_ALIGN(offset),
                     [&kind](unsigned short type, const unsigned char* data, std::size_t length) {
                       if (type != IFLA_LINKINFO) return;
                       for_each_attribute(data, length,
                                          [&kind](unsigned short inner, const unsigned char* value,
                                                  std::size_t size) {
                                            if (inner == IFLA_INFO_KIND) kind = attribute_text(value, size);
                                          });
                     });
  return kind;
}

}  // namespace okaylight
