#!/usr/bin/env bash
# The lab with its control application ends on SIGINT, as on a person's Ctrl-C, with nothing
# left behind: no process it started (the console, and anything those started), no private
# folder (device socket, registry, drive C); with "tap" (root only; exit 77 otherwise) also no
# network namespace of the run's name and no lock of its name. With "killed" the console is
# killed first: the lab reports it, runs on and, at its end, exits with 1.
#   console_ends_cleanly.sh KRANLAB [tap|killed]
set -euo pipefail
kranlab=$1
mode=${2:-}
source "$(dirname "${BASH_SOURCE[0]}")/lab_run.sh"
args=(--adapters 2 --console --seconds 120)
if [[ $mode == tap ]]; then
    if ((EUID != 0)); then
        echo "skipped: TAP interfaces and network namespaces need root"
        exit 77
    fi
    # A name of this run's own.
    p=ce$$
    args+=(--tap --name "$p")
fi

start_lab "$work/lab.out" "$kranlab" "${args[@]}"
wait_for '^console   the control application runs beside the lab, pid' "$work/lab.out"
console=$(sed -n 's/^console   the control application runs beside the lab, pid \([0-9]*\)$/\1/p' \
    "$work/lab.out")
socket=$(sed -n 's/^device .* on \(.*\) (W36X_DEVICE)$/\1/p' "$work/lab.out")
folder=$(dirname "$socket")
[[ -S $socket && -f $folder/registry.db && -d $folder/drive_c ]] || {
    echo "the lab's folder $folder lacks its socket, registry or drive C"; ls -la "$folder"; exit 1; }
# The console is up once it has read the adapter through the socket a few times.
sleep 3

# Every process the lab started, and what they started, while it runs.
descendants() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        echo "$child"
        descendants "$child"
    done
}
# Each as its pid and its start, which tell it from a later process given the same pid.
started=()
for pid in $(descendants "$lab"); do
    since=$(running_since "$pid") && started+=("$pid:$since")
done
printf '%s\n' "${started[@]%%:*}" | grep -qx "$console" ||
    { echo "the console $console is not the lab's child"; exit 1; }

if [[ $mode == killed ]]; then
    kill -KILL "$console"
    wait_for "^console   the control application (pid $console) ended by itself: signal 9" \
        "$work/lab.out"
    sleep 1
    grep -q '^live' "$work/lab.out" && kill -0 "$lab" || { echo "the lab did not run on"; exit 1; }
fi
kill -INT "$lab"
status=0
wait "$lab" || status=$?
lab=
cat "$work/lab.out"
if [[ $mode == killed ]]; then
    ((status == 1)) || { echo "the lab ended with $status, not 1, after its console died"; exit 1; }
else
    ((status == 0)) || { echo "the lab ended with $status"; exit 1; }
    # Asked to end, the console ends (a console busy past the grace is killed: what it leaves
    # is checked below either way).
    grep -Eq "^console   the control application \(pid $console\) stopped, " \
        "$work/lab.out" || { echo "the lab did not report the console's end"; exit 1; }
fi

# A process is gone once no process of its pid and start is left, or only a zombie its new
# parent reaps.
alive() {
    [[ $(running_since "${1%%:*}") == "${1#*:}" ]]
}
left=0
for process in "${started[@]}"; do
    for _ in $(seq 20); do alive "$process" || break; sleep 0.1; done
    if alive "$process"; then
        echo "left running: ${process%%:*} $(tr '\0' ' ' </proc/"${process%%:*}"/cmdline)"
        left=1
    fi
done
[[ ! -e $folder ]] || { echo "left behind: the lab's folder $folder"; ls -la "$folder"; left=1; }
if [[ $mode == tap ]]; then
    if ip netns list | grep -E "^$p(wire|1|2)( |$)"; then
        echo "left behind: the namespaces above"
        left=1
    fi
    [[ ! -e /run/w36x/lab-$p.lock ]] || { echo "left behind: /run/w36x/lab-$p.lock"; left=1; }
fi
((left == 0))
echo "the lab and its console ended on SIGINT with nothing left behind"
