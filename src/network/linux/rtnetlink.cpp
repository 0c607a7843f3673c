/*
 * Asks the Linux kernel two questions over rtnetlink: which link a packet to the public Internet
 * would leave through, and what kind a named link is. Both lay out a header, a fixed part and one
 * attribute in a zeroed struct, then hand it to `ask_kernel`, which opens a socket, sends the
 * request and reads one reply. The reply's lengths are checked before its attributes are walked by
 * callbacks that pick out the one wanted. Nothing is kept between calls.
 */
#include "network/linux/rtnetlink.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace okaylight {

namespace {

// Owns the descriptor. Copying is deleted because two owners would close the same number twice,
// perhaps after it had been reused.
class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Walks the attributes that follow a header inside `data`.
template <class Visit>
void for_each_attribute(const unsigned char* data, std::size_t length, Visit visit) {
  // Attributes lie back to back, each a 4-byte header with its own length, then data padded to a
  // multiple of 4.
  while (length >= sizeof(rtattr)) {
    rtattr attribute;
    std::memcpy(&attribute, data, sizeof attribute);
    // A length below the header's own size could stop the walk from advancing, and one above what
    // remains would read past the message. Either ends the walk, keeping what was already visited.
    if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > length) return;
    // The mask drops the flag bits that may share the type field, so visitors can compare with
    // plain IFLA_* and RTA_* values.
    visit(static_cast<unsigned short>(attribute.rta_type & NLA_TYPE_MASK), data + RTA_LENGTH(0),
          attribute.rta_len - RTA_LENGTH(0));
    // "veth" with its NUL has rta_len 4 + 5 = 9, so the next attribute starts 12 bytes on.
    const std::size_t step = RTA_ALIGN(attribute.rta_len);
    // The last attribute may come without its padding. With 9 bytes left and a step of 12, the
    // unsigned subtraction below would wrap to a huge length.
    if (step >= length) return;
    data += step;
    length -= step;
  }
}

std::string attribute_text(const unsigned char* data, std::size_t length) {
  const auto* text = reinterpret_cast<const char*>(data);
  // Stops at the first NUL or at the attribute's end, so the kernel's terminator does not become
  // part of the string and spoil comparisons with "tun" and the like.
  return std::string(text, strnlen(text, length));
}

// The kernel's one answer to one request: the message that follows its
// header, or the error it answered with.
struct KernelAnswer {
  int error = 0;  // an errno value; 0 when the kernel answered with `type`
  unsigned short type = 0;
  // A reply too big for this is cut short by `recv`; its header then claims more bytes than were
  // received, and `ask_kernel` rejects it.
  std::array<unsigned char, 32768> buffer;
  std::size_t length = 0;  // of the whole message, header included
  const unsigned char* body() const { return buffer.data() + NLMSG_HDRLEN; }
  // Relies on `length` being at least NLMSG_HDRLEN, which `ask_kernel` ensures before it returns
  // an answer; a smaller one would wrap.
  std::size_t body_length() const { return length - NLMSG_HDRLEN; }
};

// std::nullopt when the socket cannot be had or the exchange fails.
template <class Request>
std::optional<KernelAnswer> ask_kernel(Request& request) {
  // A fresh socket for each request means no late reply to an earlier one can be waiting, so the
  // sequence number is not compared.
  NetlinkSocket socket_;
  if (socket_.fd() < 0) return std::nullopt;
  // The zeroed port id addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(socket_.fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    return std::nullopt;
  }
  auto answer = std::make_optional<KernelAnswer>();
  const ssize_t received = recv(socket_.fd(), answer->buffer.data(), answer->buffer.size(), 0);
  // The constant is cast to signed so that a failed `recv`, -1, counts as too short rather than as
  // a huge unsigned number.
  if (received < static_cast<ssize_t>(NLMSG_HDRLEN)) return std::nullopt;
  nlmsghdr header;
  std::memcpy(&header, answer->buffer.data(), sizeof header);
  if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > static_cast<std::size_t>(received))
    return std::nullopt;
  answer->type = header.nlmsg_type;
  answer->length = header.nlmsg_len;
  if (header.nlmsg_type == NLMSG_ERROR) {
    nlmsgerr error;
    if (answer->body_length() < sizeof error) return std::nullopt;
    std::memcpy(&error, answer->body(), sizeof error);
    // The kernel sends errno values negated: -ENETUNREACH is stored as ENETUNREACH. Anything not
    // negative becomes EPROTO, so an NLMSG_ERROR answer never leaves `error` at 0.
    answer->error = error.error < 0 ? -error.error : EPROTO;
  }
  return answer;
}

// The attributes after a message's fixed part of `fixed` bytes.
template <class Visit>
void for_each_message_attribute(const KernelAnswer& answer, std::size_t fixed, Visit visit) {
  const std::size_t offset = NLMSG_ALIGN(fixed);
  if (answer.body_length() < offset) return;
  for_each_attribute(answer.body() + offset, answer.body_length() - offset, visit);
}

// The outgoing link of the kernel's route to `address` (of `family`, in
// network order): "" when there is no usable route.
std::optional<std::string> route_link(unsigned char family, const void* address, std::size_t size) {
  struct Request {
    nlmsghdr header;
    rtmsg route;
    alignas(NLMSG_ALIGNTO) unsigned char attributes[RTA_SPACE(16)];
  } request{};
  request.header.nlmsg_type = RTM_GETROUTE;
  // Without NLM_F_DUMP the kernel answers in a single message, which is why `ask_kernel` reads
  // only once.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.route.rtm_family = family;
  // The prefix covers the whole address: 4 bytes give 32 bits, 16 bytes give 128.
  request.route.rtm_dst_len = static_cast<unsigned char>(size * 8);
  rtattr destination{};
  destination.rta_type = RTA_DST;
  destination.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
  std::memcpy(request.attributes, &destination, sizeof destination);
  std::memcpy(request.attributes + RTA_LENGTH(0), address, size);
  // Only the used part of `attributes` is sent. For IPv4 that is 16 + 12 bytes of headers and 8 of
  // attribute, 36 in all; for IPv6 28 + 20 = 48.
  request.header.nlmsg_len = static_cast<unsigned>(NLMSG_LENGTH(sizeof(rtmsg)) + RTA_SPACE(size));

  const std::optional<KernelAnswer> answer = ask_kernel(request);
  if (!answer) return std::nullopt;
  // No route at all, or one that throws the packet away (unreachable,
  // prohibit, blackhole): nowhere to go.
  if (answer->error != 0) {
    // The difference matters to `rtnetlink_primary_link`: "" lets it go on to IPv6, while
    // std::nullopt ends the lookup.
    return answer->error == ENETUNREACH || answer->error == EHOSTUNREACH || answer->error == EACCES ||
                   answer->error == EINVAL
               ? std::optional<std::string>("")
               : std::nullopt;
  }
  rtmsg route;
  if (answer->type != RTM_NEWROUTE || answer->body_length() < sizeof route) return std::nullopt;
  std::memcpy(&route, answer->body(), sizeof route);
  if (route.rtm_type != RTN_UNICAST) return std::string();
  std::optional<unsigned> link;
  for_each_message_attribute(*answer, sizeof(rtmsg),
                             [&link](unsigned short type, const unsigned char* data, std::size_t length) {
                               if (type != RTA_OIF || length < sizeof(unsigned)) return;
                               unsigned index = 0;
                               std::memcpy(&index, data, sizeof index);
                               link = index;
                             });
  char name[IF_NAMESIZE] = {};
  // The name lookup is a separate step, so the link can vanish after the route was answered; that
  // counts as no usable route.
  if (!link || !if_indextoname(*link, name)) return std::string();
  return std::string(name);
}

}  // namespace

std::string rtnetlink_link_kind(const std::string& name) {
  // IFNAMSIZ includes the NUL, so a name has at most 15 characters. This check also keeps the copy
  // below within `attributes`.
  if (name.empty() || name.size() >= IFNAMSIZ) return {};
  struct Request {
    nlmsghdr header;
    ifinfomsg link;
    alignas(NLMSG_ALIGNTO) unsigned char attributes[RTA_SPACE(IFNAMSIZ)];
  } request{};
  request.header.nlmsg_type = RTM_GETLINK;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  // The interface index stays 0 from the zeroed request, so the kernel finds the link by the name
  // attribute.
  request.link.ifi_family = AF_UNSPEC;
  rtattr name_attribute{};
  name_attribute.rta_type = IFLA_IFNAME;
  name_attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(name.size() + 1));
  std::memcpy(request.attributes, &name_attribute, sizeof name_attribute);
  std::memcpy(request.attributes + RTA_LENGTH(0), name.c_str(), name.size() + 1);
  request.header.nlmsg_len =
      static_cast<unsigned>(NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_SPACE(name.size() + 1));

  // An error answer keeps the type NLMSG_ERROR, so the type test below catches it without looking
  // at `error`.
  const std::optional<KernelAnswer> answer = ask_kernel(request);
  // An error answer: no such link.
  if (!answer || answer->type != RTM_NEWLINK || answer->body_length() < sizeof(ifinfomsg)) return {};
  std::string kind;
  for_each_message_attribute(
      *answer, sizeof(ifinfomsg),
      [&kind](unsigned short type, const unsigned char* data, std::size_t length) {
        // The kind sits one level down: IFLA_LINKINFO's data is itself a list of attributes. A
        // link without it leaves `kind` empty.
        if (type != IFLA_LINKINFO) return;
        for_each_attribute(data, length,
                           [&kind](unsigned short inner, const unsigned char* value, std::size_t size) {
                             if (inner == IFLA_INFO_KIND) kind = attribute_text(value, size);
                           });
      });
  return kind;
}

std::optional<std::string> rtnetlink_primary_link() {
  // Any public address serves: the kernel only says which way a packet
  // would go, and nothing is sent.
  in_addr ipv4{};
  inet_pton(AF_INET, "8.8.8.8", &ipv4);
  std::optional<std::string> over_ipv4 = route_link(AF_INET, &ipv4, sizeof ipv4);
  // Only "" falls through to IPv6; a link name or a failure to ask is already the final answer.
  if (!over_ipv4 || !over_ipv4->empty()) return over_ipv4;
  in6_addr ipv6{};
  inet_pton(AF_INET6, "2001:4860:4860::8888", &ipv6);
  return route_link(AF_INET6, &ipv6, sizeof ipv6);
}

}  // namespace okaylight
