#!/bin/sh
# The active-network probe on real kernel links and routes: each case builds
# a network namespace, runs `okaylight --probe` inside it and reads the
# answer.
# Needs root and network namespaces; without them it is skipped (77).
set -u
okaylight=$1
prefix="okl-probe-$$"
made=""
failures=0

cleanup() {
  for ns in $made; do ip netns del "$ns" 2>/dev/null; done
}
trap cleanup EXIT INT TERM

if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1; then
  echo "SKIP: network namespaces need root and iproute2"
  exit 77
fi
if ! ip netns add "$prefix-probe" 2>/dev/null; then
  echo "SKIP: this system cannot create network namespaces"
  exit 77
fi
made="$prefix-probe"

# new_ns NAME: a namespace with its loopback up.
new_ns() {
  ip netns add "$prefix-$1" || exit 1
  made="$made $prefix-$1"
  ip -n "$prefix-$1" link set lo up
}

# veth NS NAME ADDRESS: an Ethernet pair end inside NS with an address, up.
veth() {
  ip -n "$prefix-$1" link add "$2" type veth peer name "$2-peer" &&
    ip -n "$prefix-$1" addr add "$3/24" dev "$2" &&
    ip -n "$prefix-$1" link set "$2" up &&
    ip -n "$prefix-$1" link set "$2-peer" up || exit 1
}

# expect NS KIND LABEL: the probe inside NS answers {kind, label}.
expect() {
  report=$(ip netns exec "$prefix-$1" "$okaylight" --probe)
  status=$?
  want="\"active_network\":{\"kind\":\"$2\",\"label\":\"$3\"}"
  if [ "$status" -ne 0 ]; then
    echo "FAIL $1: okaylight --probe exited with $status"
    failures=$((failures + 1))
  elif ! printf '%s' "$report" | grep -qF "$want"; then
    echo "FAIL $1: wanted $want in $report"
    failures=$((failures + 1))
  else
    echo "ok   $1: $report"
  fi
}

# No default route: offline, even with links up and addressed.
new_ns offline
veth offline lan0 10.9.1.1
expect offline offline Offline

# A default route over a veth end: Ethernet.
new_ns wired
veth wired eth0 10.9.2.1
ip -n "$prefix-wired" route add default via 10.9.2.2 dev eth0
expect wired ethernet Ethernet

# A tun device carries the default route: a VPN, though its name says nothing.
new_ns tunnel
veth tunnel eth0 10.9.3.1
ip -n "$prefix-tunnel" route add default via 10.9.3.2 dev eth0 metric 100
ip -n "$prefix-tunnel" tuntap add dev corp0 mode tun
ip -n "$prefix-tunnel" addr add 10.9.4.1/24 dev corp0
ip -n "$prefix-tunnel" link set corp0 up
ip -n "$prefix-tunnel" route add default dev corp0 metric 50
expect tunnel vpn VPN

# The same tunnel behind a route of higher metric: the Ethernet route wins.
ip -n "$prefix-tunnel" route del default dev corp0 metric 50
ip -n "$prefix-tunnel" route add default dev corp0 metric 500
expect tunnel ethernet Ethernet

# tun_link NS NAME ADDRESS: a tun device inside NS with an address, up.
tun_link() {
  ip -n "$prefix-$1" tuntap add dev "$2" mode tun &&
    ip -n "$prefix-$1" addr add "$3/24" dev "$2" &&
    ip -n "$prefix-$1" link set "$2" up || exit 1
}

# An OpenVPN-style split default: two half routes through the tunnel beat
# the full default route of the Ethernet link by being more specific.
new_ns split
veth split eth0 10.9.8.1
ip -n "$prefix-split" route add default via 10.9.8.2 dev eth0
tun_link split tun0 10.9.9.1
ip -n "$prefix-split" route add 0.0.0.0/1 dev tun0
ip -n "$prefix-split" route add 128.0.0.0/1 dev tun0
expect split vpn VPN

# A WireGuard-style policy route: the main table still holds the Ethernet
# default, a table of its own holds the tunnel's, and a rule sends every
# unmarked packet to that table.
new_ns policy
veth policy eth0 10.9.10.1
ip -n "$prefix-policy" route add default via 10.9.10.2 dev eth0
tun_link policy corp1 10.9.11.1
ip -n "$prefix-policy" route add default dev corp1 table 51820
ip -n "$prefix-policy" rule add not fwmark 51820 table 51820
ip -n "$prefix-policy" rule add table main suppress_prefixlength 0
expect policy vpn VPN

# The same table without its rule: the main table decides.
ip -n "$prefix-policy" rule del not fwmark 51820 table 51820
expect policy ethernet Ethernet

# A link with nothing but an IPv6 default route.
new_ns ipv6only
ip -n "$prefix-ipv6only" link add eth0 type veth peer name eth0-peer
ip -n "$prefix-ipv6only" addr add 2001:db8:9::1/64 dev eth0 nodad
ip -n "$prefix-ipv6only" link set eth0 up
ip -n "$prefix-ipv6only" link set eth0-peer up
ip -n "$prefix-ipv6only" -6 route add default via 2001:db8:9::2 dev eth0
expect ipv6only ethernet Ethernet

# Routes that throw every packet away are no way out.
new_ns unreachable
veth unreachable eth0 10.9.12.1
ip -n "$prefix-unreachable" route add unreachable default
ip -n "$prefix-unreachable" -6 route add blackhole default
expect unreachable offline Offline

# A bridge: an Ethernet-type link that is no Ethernet port; other, with
# the kernel's name for its kind.
new_ns bridged
ip -n "$prefix-bridged" link add br0 type bridge
ip -n "$prefix-bridged" addr add 10.9.5.1/24 dev br0
ip -n "$prefix-bridged" link set br0 up
ip -n "$prefix-bridged" route add default dev br0
expect bridged other bridge

# A dummy link, where the kernel has the dummy driver.
new_ns dummy
if ip -n "$prefix-dummy" link add dummy0 type dummy 2>/dev/null; then
  ip -n "$prefix-dummy" addr add 10.9.6.1/24 dev dummy0
  ip -n "$prefix-dummy" link set dummy0 up
  ip -n "$prefix-dummy" route add default dev dummy0
  expect dummy other dummy
else
  echo "note dummy: this kernel has no dummy links"
fi

# A default route on the loopback link: other, labelled with its hardware type.
new_ns loopback
ip -n "$prefix-loopback" addr add 10.9.7.1/32 dev lo
ip -n "$prefix-loopback" route add default dev lo
expect loopback other loopback

[ "$failures" -eq 0 ] || exit 1
