#!/usr/bin/env bash
# A program in another process reads CommG through the lab's device socket: the link, the
# scan table (with the other stations and their announced names in an IBSS), and a
# smart-card unit through the first adapter's reader. The socket lies in a private folder.
#   device_socket.sh KRANLAB DEVICE_CLIENT
set -euo pipefail
kranlab=$1
client=$2
source "$(dirname "${BASH_SOURCE[0]}")/lab_run.sh"

# What the client must read in each mode.
served() {
    if [[ $1 == infrastructure ]]; then
        grep -q 'link up, network "LabNet", infrastructure' "$2" &&
            grep -q 'kind 1 "LabNet" 02:4C:41:42:00:01 channel 6 signal 40 noise 10' "$2"
    else
        grep -q 'link up, network "LabAdHoc", ad hoc' "$2" &&
            grep -q 'kind 3 "LabAdHoc" 02:57:36:00:00:02 .* name "lab-station-2" ip 10.36.0.2' "$2" &&
            grep -q 'kind 3 "LabAdHoc" 02:57:36:00:00:03 .* name "lab-station-3" ip 10.36.0.3' "$2"
    fi
}

for mode in infrastructure adhoc; do
    args=(--adapters 3 --seconds 60)
    [[ $mode == adhoc ]] && args+=(--adhoc)
    start_lab "$work/lab.out" "$kranlab" "${args[@]}"
    wait_for '^live' "$work/lab.out"
    socket=$(sed -n 's/^device .* on \(.*\) (W36X_DEVICE)$/\1/p' "$work/lab.out")
    [[ -S $socket ]] || { echo "no socket at '$socket'"; cat "$work/lab.out"; exit 1; }
    [[ $(stat -c %a "$socket") == 600 && $(stat -c %a "$(dirname "$socket")") == 700 ]] || {
        echo "the socket or its folder is not private"; ls -la "$(dirname "$socket")"; exit 1; }
    # The stations announce themselves at every hang check: the client asks again until the
    # table holds what it must (20 s at most).
    for _ in $(seq 40); do
        W36X_DEVICE=$socket "$client" >"$work/client.out"
        served "$mode" "$work/client.out" && break
        sleep 0.5
    done
    cat "$work/client.out"
    served "$mode" "$work/client.out" || { echo "the client did not read the $mode lab"; exit 1; }
    grep -q 'GET RESPONSE gave 24 bytes ending 90 00' "$work/client.out"
    kill -INT "$lab"
    wait "$lab"
    lab=
    [[ ! -e $socket ]] || { echo "the socket outlived the lab"; exit 1; }
done
echo "both modes served"
