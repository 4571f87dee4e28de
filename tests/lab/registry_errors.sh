#!/usr/bin/env bash
# A registry the lab cannot use stops it with a message naming the file and the reason,
# instead of a driver run on a configuration that reads as missing: a database with a
# b-tree page overwritten, a FIFO in the file's place (never waited for), and, run as an
# unprivileged user, a folder the lab cannot write into.
#   registry_errors.sh KRANLAB
set -euo pipefail
kranlab=$1
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

# Runs the lab (as the given user prefix), which must fail with the text on its error output.
expect_refusal() {
    local text=$1
    shift
    local status=0
    timeout 60 "$@" --rounds 1 >"$work/out" 2>"$work/err" || status=$?
    if ((status != 1)) || ! grep -q "$text" "$work/err"; then
        echo "expected exit 1 and '$text', got $status:"; cat "$work/out" "$work/err"
        exit 1
    fi
    cat "$work/err"
}

"$kranlab" --registry "$work/good.db" --rounds 1 >/dev/null
cp "$work/good.db" "$work/broken.db"
dd if=/dev/urandom of="$work/broken.db" bs=4096 seek=1 count=1 conv=notrunc status=none
expect_refusal "$work/broken.db.*malformed" "$kranlab" --registry "$work/broken.db"

mkfifo "$work/fifo.db"
expect_refusal "$work/fifo.db.*not a regular file" "$kranlab" --registry "$work/fifo.db"

if ((EUID == 0)) && command -v setpriv >/dev/null; then
    mkdir "$work/locked"
    : >"$work/locked/empty.db"
    chown nobody "$work/locked/empty.db"
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # The folder stays root's: neither a new database nor the journal of a first write can
    # be made there.
    expect_refusal "$work/locked/new.db.*Permission denied" "${as_nobody[@]}" "$kranlab" \
        --registry "$work/locked/new.db"
    expect_refusal "$work/locked/empty.db" "${as_nobody[@]}" "$kranlab" \
        --registry "$work/locked/empty.db"
fi
echo "every bad registry was refused with its reason"
