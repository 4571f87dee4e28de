#!/usr/bin/env bash
# TCP throughput by iperf3 through the lab's emulated link (two adapters, each a TAP
# interface in a network namespace of its own, through the access point of "LabNet" and as
# an ad hoc network) beside a veth pair, the kernel's own in-memory link, in one run.
# Root only. Usage: iperf_vs_veth.sh [BUILD] [SECONDS]
set -euo pipefail
shopt -s inherit_errexit
build=${1:-build/default}
seconds=${2:-5}
kranlab=$build/bin/kranlab
((EUID == 0)) || { echo "iperf_vs_veth: needs root (namespaces, TAP, veth)" >&2; exit 1; }
[[ -x "$kranlab" ]] || { echo "no $kranlab: build the default preset first" >&2; exit 1; }
command -v iperf3 >/dev/null || { echo "iperf3 is not installed" >&2; exit 1; }
work=$(mktemp -d)
# Names of this run's own: the lab's namespaces <lab>1 and <lab>2, the veth pair's two.
lab=ip$$
veth1=ipv$$a
veth2=ipv$$b
cleanup() {
    ip netns del "$veth1" 2>/dev/null || true
    ip netns del "$veth2" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Mbit/s the receiver saw from namespace $1 to address $3 in namespace $2.
measure() {
    ip netns exec "$2" iperf3 -s -1 -B "$3" >/dev/null 2>&1 &
    local server=$!
    sleep 0.5
    local status=0
    ip netns exec "$1" iperf3 -c "$3" -t "$seconds" -f m >"$work/iperf.out" || status=$?
    # A server whose client never came would wait for ever.
    kill "$server" 2>/dev/null || true
    wait "$server" || true
    ((status == 0)) || { echo "iperf3 from $1 to $3 failed:" >&2; cat "$work/iperf.out" >&2; return 1; }
    awk '/receiver/ { for (i = 1; i < NF; ++i) if ($(i + 1) == "Mbits/sec") print $i }' \
        "$work/iperf.out"
}

ip netns add "$veth1"
ip netns add "$veth2"
ip link add w36xv1 netns "$veth1" type veth peer name w36xv2 netns "$veth2"
ip -n "$veth1" addr add 10.37.0.1/24 dev w36xv1
ip -n "$veth2" addr add 10.37.0.2/24 dev w36xv2
ip -n "$veth1" link set w36xv1 up
ip -n "$veth2" link set w36xv2 up
veth=$(measure "$veth1" "$veth2" 10.37.0.2)

# Mbit/s through the lab started with the options given.
lab() {
    "$kranlab" --tap --name "$lab" --seconds $((seconds + 20)) "$@" >"$work/lab.out" 2>&1 &
    local pid=$! status=0
    for _ in $(seq 100); do grep -q '^live' "$work/lab.out" && break; sleep 0.1; done
    measure "${lab}1" "${lab}2" 10.36.0.2 || status=$?
    kill -INT "$pid"
    wait "$pid" || { echo "kranlab failed:" >&2; cat "$work/lab.out" >&2; status=1; }
    return "$status"
}
infrastructure=$(lab)
adhoc=$(lab --adhoc)

printf '%-34s %10s %10s\n' "link (iperf3 TCP, ${seconds} s)" Mbit/s "to veth"
for row in "veth pair:$veth" "lab, through the access point:$infrastructure" \
    "lab, ad hoc:$adhoc"; do
    name=${row%%:*}
    rate=${row##*:}
    printf '%-34s %10s %10s\n' "$name" "$rate" "$(awk -v a="$rate" -v b="$veth" 'BEGIN { printf "%.3f", a / b }')"
done
