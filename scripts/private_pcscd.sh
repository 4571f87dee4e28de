#!/usr/bin/env bash
# A private pcscd with virtual readers (vpcd) and emulated cards in them, for tests and the lab.
#
# Usage: scripts/private_pcscd.sh --cards PROGRAM DIR SLOT...
#   PROGRAM  the emulated card's program (w36xcard of the build)
#   DIR      an empty folder of the caller's own: it receives the readers' configuration,
#            the daemon's socket DIR/run/pcscd.comm, its log and the cards' logs
#   SLOT     one or two reader slots, in order: a card file, or - for an empty slot
#
# Runs until it is sent SIGTERM or SIGINT; then everything it started ends at once, and is
# gone when it exits (the cards save their state after every change, so nothing is lost). pcscd
# and the cards run in namespaces of their own (mount, network, process): the vpcd ports
# are reachable only there, and /run/pcscd there is DIR/run. Clients reach the daemon with
# PCSCLITE_CSOCK_NAME=DIR/run/pcscd.comm. The slots are those of one vpcd reader, which pcscd
# lists as "W36x Virtual Reader 00 00" and "W36x Virtual Reader 00 01". (A second vpcd reader
# in the same daemon left its cards unserved here, so there is one.)
# Needs root (the namespaces); exits 77 without it.
set -euo pipefail

readonly first_port=0x8C7B

if [[ ${1:-} != --cards || $# -lt 4 || $# -gt 5 ]]; then
    sed -n '2,15p' "$0" >&2
    exit 2
fi
cards=$(realpath "$2")
dir=$(realpath "$3")
shift 3

if [[ ${W36X_PCSCD_INSIDE:-} != 1 ]]; then
    if [[ $EUID -ne 0 ]]; then
        echo "private_pcscd: needs root for its namespaces" >&2
        exit 77
    fi
    for tool in pcscd unshare ip; do
        command -v "$tool" >/dev/null || { echo "private_pcscd: $tool is missing" >&2; exit 1; }
    done
    [[ -e /usr/lib/pcsc/drivers/serial/libifdvpcd.so ]] ||
        { echo "private_pcscd: the vpcd reader driver is missing (vsmartcard-vpcd)" >&2; exit 1; }
    mkdir -p "$dir/run" "$dir/readers"
    cat >"$dir/readers/vpcd" <<CONF
FRIENDLYNAME "W36x Virtual Reader"
DEVICENAME /dev/null:$first_port
LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so
CHANNELID $first_port
CONF
    # In a process namespace of their own, all that runs inside ends when its first process
    # does, which --kill-child makes happen when unshare ends.
    unshare --mount --net --pid --fork --kill-child -- \
        env W36X_PCSCD_INSIDE=1 bash "$0" --cards "$cards" "$dir" "$@" &
    namespaces=$!
    # The first process inside is asked to end, not unshare: its end waits until everything
    # inside has gone, and unshare waits for it, so that nothing of the daemon outlives this
    # script. Should it not have come up or not end, unshare is killed (and --kill-child ends
    # what is inside).
    stop() {
        local first
        first=$(cat /proc/$namespaces/task/$namespaces/children 2>/dev/null) || true
        if [[ -n $first ]] && kill -TERM $first 2>/dev/null; then
            for _ in $(seq 50); do
                grep -q '^State:.*Z' /proc/$namespaces/status 2>/dev/null && break
                sleep 0.1
            done
        fi
        kill -KILL $namespaces 2>/dev/null || true
        wait
        exit 0
    }
    trap stop TERM INT
    wait
    exit 0
fi

# The first process of the namespace: asked to end, it ends, and everything inside with it.
trap 'exit 0' TERM INT
ip link set lo up
mkdir -p /run/pcscd
mount --bind "$dir/run" /run/pcscd
pcscd --foreground --config "$dir/readers" >"$dir/pcscd.log" 2>&1 &
slot=0
for card in "$@"; do
    if [[ $card != - ]]; then
        "$cards" --card "$card" --port $((first_port + slot)) >"$dir/card$slot.log" 2>&1 &
    fi
    slot=$((slot + 1))
done
wait
