#!/usr/bin/env bash
# The control application in a process of its own beside the lab, reaching the first adapter
# through the lab's device socket and sharing the lab's registry and drive C, as the lab hands
# them to programs beside it: its status shows LabNet joined, its window is saved.
#   wlconsole_lab.sh KRANLAB WLCONSOLE
set -euo pipefail
kranlab=$1
console=$2
source "$(dirname "${BASH_SOURCE[0]}")/../lab/lab_run.sh"

start_lab "$work/lab.out" "$kranlab" --adapters 2 --seconds 60
wait_for '^live' "$work/lab.out"
socket=$(sed -n 's/^device .* on \(.*\) (W36X_DEVICE)$/\1/p' "$work/lab.out")
[[ -S $socket ]] || { echo "no socket at '$socket'"; cat "$work/lab.out"; exit 1; }
registry=$(sed -n 's/^registry  \(.*\) (W36X_REGISTRY).*/\1/p' "$work/lab.out")
drive=$(sed -n 's/^install .* in drive C \(.*\) (W36X_DRIVE_C)$/\1/p' "$work/lab.out")
[[ -f $registry && -d $drive ]] || { echo "no registry or drive C"; cat "$work/lab.out"; exit 1; }
W36X_REGISTRY=$registry W36X_DRIVE_C=$drive W36X_LOG=$work/corekit.log \
    "$console" --device "$socket" --seconds 3 --profile Lab --picture "$work/console.png" |
    tee "$work/console.out"
grep -qx 'Status: Connected' "$work/console.out"
grep -qx 'Network: LabNet' "$work/console.out"
grep -qx 'Channel: 6' "$work/console.out"
grep -qx 'Speed: 11 Mbit/s' "$work/console.out"
grep -qx 'AP: 02:4C:41:42:00:01' "$work/console.out"
grep -qx 'Mode: 0' "$work/console.out"
[[ -s $work/console.png ]] || { echo "no picture"; exit 1; }
refused=$("$console" --seconds x 2>&1) && { echo "bad value taken"; exit 1; }
grep -q '^wlconsole: --seconds takes' <<<"$refused"
echo "the control application followed the lab"
