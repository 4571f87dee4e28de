# Sourced by the lab's test scripts: a work folder removed at exit, the lab started in the
# background ($lab, interrupted at exit when still running), a wait for its output, and the
# sanitizer reports of the test's programs (the lab and whatever it starts) kept whole in files
# of the work folder: at exit any report is shown and fails the test.
work=$(mktemp -d)
lab=
# Commands a script adds to the cleanup at exit; they run first.
at_exit=()
sanitizer_log=$work/sanitizer
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$sanitizer_log"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$sanitizer_log"

# Shows every report of an error a sanitizer found (a file that lists only the leak
# suppressions used holds none); false when there was one.
no_sanitizer_reports() {
    local report clean=0
    for report in "$sanitizer_log".*; do
        [[ -e $report ]] && grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$report" ||
            continue
        echo "sanitizer report $report:"
        cat "$report"
        clean=1
    done
    return $clean
}

cleanup() {
    local status=$? command
    for command in "${at_exit[@]}"; do
        eval "$command" || true
    done
    if [[ -n "$lab" ]] && kill -INT "$lab" 2>/dev/null; then
        wait "$lab" || true
    fi
    no_sanitizer_reports || status=1
    rm -rf "$work"
    exit "$status"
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

# Waits for the pattern in the file: wait_for PATTERN FILE [SECONDS], 60 s unless told. What is
# waited for comes; the time is for a machine busy with other work.
wait_for() {
    local until=$((SECONDS + ${3:-60}))
    while ((SECONDS < until)); do
        grep -q "$1" "$2" && return 0
        sleep 0.1
    done
    grep -q "$1" "$2" && return 0
    echo "timed out waiting for '$1' in $2:"
    cat "$2"
    return 1
}

# The start of a running process in clock ticks since boot (/proc/PID/stat), which tells it
# from a later process given the same pid; fails when it is gone or only a zombie.
running_since() {
    local stat fields
    stat=$(cat /proc/"$1"/stat 2>/dev/null) || return 1
    read -ra fields <<<"${stat##*) }"
    [[ ${fields[0]} != Z ]] || return 1
    echo "${fields[19]}"
}
