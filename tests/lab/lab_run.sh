# Sourced by the lab's test scripts: a work folder removed at exit, the lab started in the
# background ($lab, interrupted at exit when still running) and a wait for its output.
work=$(mktemp -d)
lab=
cleanup() {
    [[ -n "$lab" ]] && kill -INT "$lab" 2>/dev/null && wait "$lab" || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the lab in the background with its output in OUT: start_lab OUT COMMAND...
# The file is emptied before the start, so a wait never reads an earlier run's output while
# the new process has yet to open it.
start_lab() {
    local out=$1
    shift
    : >"$out"
    "$@" >"$out" 2>&1 &
    lab=$!
}

# Waits up to 20 s for the pattern in the file.
wait_for() {
    for _ in $(seq 200); do
        grep -q "$1" "$2" && return 0
        sleep 0.1
    done
    echo "timed out waiting for '$1' in $2:"; cat "$2"
    return 1
}
