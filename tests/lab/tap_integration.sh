#!/usr/bin/env bash
# Two adapters of the lab, each a TAP interface in a network namespace of its own, joined to
# "LabNet": the kernels' stacks ping each other through the emulated air and the access
# point's wired side, 10 MB of UDP arrive complete, TCP streams over IPv4 and IPv6 arrive
# intact (the kernel's large segments split into the adapters' frames and merged again), and
# tshark reads the capture of the air without a malformed frame or one over the MTU and with
# real time stamps; after the first card was removed and put back, the driver's reset
# and the management driver's new join carry the kernel's traffic again. A namespace a dead
# lab left is replaced, a second lab is refused the names the first holds, and a program in
# an adapter's namespace reaches the lab's device channel. Root only; exit 77 (skipped)
# otherwise.
#   tap_integration.sh KRANLAB UDP_TRANSFER DEVICE_CLIENT TCP_TRANSFER
set -euo pipefail
kranlab=$1
udp=$2
client=$3
tcp=$4
bytes=$((10 * 1024 * 1024))
if ((EUID != 0)); then
    echo "skipped: TAP interfaces and network namespaces need root"
    exit 77
fi
for tool in ip ping tshark; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/lab_run.sh"
# Names of this run's own: a lab or another run of this test beside it is not disturbed.
p=ti$$
# What a lab killed without a chance to clean up would leave.
ip netns add "${p}1"
at_exit+=('ip netns del "${p}1" 2>/dev/null')

start_lab "$work/lab.out" "$kranlab" --tap --name "$p" --capture "$work/air.pcap" --seconds 120
wait_for '^live' "$work/lab.out"
status=0
"$kranlab" --tap --name "$p" --seconds 1 >"$work/second.out" 2>&1 || status=$?
((status == 1)) && grep -q "the names $p\* are held by the lab with pid $lab" "$work/second.out" || {
    echo "a second lab was not refused the names:"; cat "$work/second.out"; exit 1; }
socket=$(sed -n 's/^device .* on \(.*\) (W36X_DEVICE)$/\1/p' "$work/lab.out")
W36X_DEVICE=$socket ip netns exec "${p}2" "$client" | grep 'link up, network "LabNet"'
# Room in the interfaces' queues for bursts while the lab is busy.
for n in 1 2; do ip -n "$p$n" link set "kran$n" txqueuelen 10000; done

ip netns exec "${p}1" ping -c 5 -i 0.2 -W 2 10.36.0.2
ip netns exec "${p}2" ping -c 2 -i 0.2 -W 2 10.36.0.1
ip netns exec "${p}1" ping -c 2 -i 0.2 -W 2 10.36.0.254
ip netns exec "${p}wire" ping -c 2 -i 0.2 -W 2 10.36.0.2

ip netns exec "${p}2" "$udp" receive 10.36.0.2 5201 "$bytes" 60 >"$work/udp.out" 2>&1 &
receiver=$!
wait_for '^listening' "$work/udp.out"
ip netns exec "${p}1" "$udp" send 10.36.0.2 5201 "$bytes"
status=0
wait "$receiver" || status=$?
cat "$work/udp.out"
((status == 0)) || { echo "the UDP transfer did not arrive complete"; exit 1; }

# TCP from adapter 1 to adapter 2 over IPv4, and over IPv6 between link-local addresses.
# The receiver's address as the receiver and as the sender name it (a link-local one with
# each one's interface).
tcp_stream() {
    local at=$1 to=$2 port=$3 size=$4
    ip netns exec "${p}2" "$tcp" receive "$at" "$port" "$size" 60 >"$work/tcp.out" 2>&1 &
    local receiver=$! status=0
    wait_for '^listening' "$work/tcp.out"
    ip netns exec "${p}1" "$tcp" send "$to" "$port" "$size" || status=$?
    wait "$receiver" || status=$?
    cat "$work/tcp.out"
    ((status == 0)) || { echo "the TCP stream to $to did not arrive intact"; exit 1; }
}
packets_before=$(ip netns exec "${p}1" cat /sys/class/net/kran1/statistics/tx_packets)
tcp_bytes=$((10 * 1024 * 1024))
tcp_stream 10.36.0.2 10.36.0.2 5202 $((tcp_bytes * 4 / 5))
for _ in $(seq 50); do
    ip -n "${p}2" -6 addr show dev kran2 scope link | grep -q tentative || break
    sleep 0.1
done
linklocal=$(ip -n "${p}2" -6 addr show dev kran2 scope link | sed -n 's/.*inet6 \([^/]*\).*/\1/p')
tcp_stream "$linklocal%kran2" "$linklocal%kran1" 5203 $((tcp_bytes / 5))
packets=$(( $(ip netns exec "${p}1" cat /sys/class/net/kran1/statistics/tx_packets) - packets_before ))

kill -INT "$lab"
status=0
wait "$lab" || status=$?
lab=
tail -6 "$work/lab.out"
((status == 0)) || { echo "kranlab ended with $status"; cat "$work/lab.out"; exit 1; }
# The streams' bytes in frames of at most 1514 bytes are over 7,000 frames; the kernel handed
# kran1 far fewer, larger segments, and none was refused.
tcp_frames=$((tcp_bytes / 1448))
echo "kran1: $packets segments from the kernel for the streams' $tcp_frames frames or more"
((packets < tcp_frames / 4)) || { echo "the kernel's segments were not carried whole"; exit 1; }
grep -q 'kran1 gave .* it refused 0 ' "$work/lab.out" || { echo "kran1 refused the kernel's frames"; exit 1; }

frames=$(tshark -n -r "$work/air.pcap" 2>/dev/null | wc -l)
malformed=$(tshark -n -r "$work/air.pcap" -Y '_ws.malformed' 2>/dev/null | wc -l)
icmp=$(tshark -n -r "$work/air.pcap" -Y 'icmp' 2>/dev/null | wc -l)
# 802.11 header, RFC 1042 header, 1500 bytes of IP.
oversize=$(tshark -n -r "$work/air.pcap" -Y 'frame.len > 1532' 2>/dev/null | wc -l)
udp_frames=$(tshark -n -r "$work/air.pcap" -Y 'udp.dstport == 5201' 2>/dev/null | wc -l)
echo "capture: $frames frames, $icmp ICMP, $udp_frames of the transfer, $malformed malformed, $oversize over the MTU"
((frames > 0 && icmp > 0 && udp_frames > 0 && malformed == 0 && oversize == 0)) || exit 1
# The capture runs on real time: its stamps never go back, and the five pings 0.2 s apart
# span at least 0.6 s of it.
tshark -n -r "$work/air.pcap" -T fields -e frame.time_epoch 2>/dev/null |
    awk 'NR > 1 && $1 < last { print "time stamp " $1 " after " last; bad = 1 } { last = $1 }
         END { exit bad }' || exit 1
tshark -n -r "$work/air.pcap" -Y 'icmp.type == 8 && ip.src == 10.36.0.1 && ip.dst == 10.36.0.2' \
    -T fields -e frame.time_epoch 2>/dev/null | sort -n | sed -n '1p;$p' >"$work/pings"
awk 'NR == 1 { first = $1 } END { span = $1 - first; print "pings span " span " s of the capture";
     exit !(span >= 0.6) }' "$work/pings" || exit 1

# The first card goes at the second hang check (4 s) and is back after the fourth (8 s).
start_lab "$work/lab.out" "$kranlab" --tap --name "$p" --fault removal --seconds 60
wait_for '^live' "$work/lab.out"
wait_for '^adapter 1 not-ready' "$work/lab.out"
for _ in $(seq 40); do
    ip netns exec "${p}1" ping -c 1 -W 1 10.36.0.2 >/dev/null && break
done
ip netns exec "${p}1" ping -c 2 -i 0.2 -W 2 10.36.0.2
kill -INT "$lab"
status=0
wait "$lab" || status=$?
lab=
grep '^traffic' "$work/lab.out"
((status == 0)) || { echo "kranlab ended with $status after the fault"; cat "$work/lab.out"; exit 1; }
