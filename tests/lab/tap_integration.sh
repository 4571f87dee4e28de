#!/usr/bin/env bash
# Two adapters of the lab, each a TAP interface in a network namespace of its own, joined to
# "LabNet": the kernels' stacks ping each other through the emulated air and the access
# point's wired side, 10 MB of UDP arrive complete, and tshark reads the capture of the air
# without a malformed frame and with real time stamps; after the first card was removed and put back, the driver's reset
# and the management driver's new join carry the kernel's traffic again. A namespace a dead
# lab left is replaced, a second lab is refused the names the first holds, and a program in
# an adapter's namespace reaches the lab's device channel. Root only; exit 77 (skipped)
# otherwise.
#   tap_integration.sh KRANLAB UDP_TRANSFER DEVICE_CLIENT
set -euo pipefail
kranlab=$1
udp=$2
client=$3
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

kill -INT "$lab"
status=0
wait "$lab" || status=$?
lab=
tail -6 "$work/lab.out"
((status == 0)) || { echo "kranlab ended with $status"; cat "$work/lab.out"; exit 1; }

frames=$(tshark -n -r "$work/air.pcap" 2>/dev/null | wc -l)
malformed=$(tshark -n -r "$work/air.pcap" -Y '_ws.malformed' 2>/dev/null | wc -l)
icmp=$(tshark -n -r "$work/air.pcap" -Y 'icmp' 2>/dev/null | wc -l)
udp_frames=$(tshark -n -r "$work/air.pcap" -Y 'udp.dstport == 5201' 2>/dev/null | wc -l)
echo "capture: $frames frames, $icmp ICMP, $udp_frames of the transfer, $malformed malformed"
((frames > 0 && icmp > 0 && udp_frames > 0 && malformed == 0)) || exit 1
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
