# The lab's air as tshark reads it, with a tenth of the frames lost on every link: for each
# adapter the probe exchange, the authentication and association with LabNet's BSSID, then
# LabNet's beacons at their interval, each sender's data frames in increasing sequence numbers,
# and no malformed frame.
set -euo pipefail
kranlab=$1
source "$(dirname "$0")/lab_run.sh"
command -v tshark >/dev/null || { echo "tshark missing"; exit 77; }

capture=$work/air.pcap
seed=${W36X_SEED:-$((RANDOM * 32768 + RANDOM))}
echo "W36X_SEED=$seed replays this run"
if ! "$kranlab" --adapters 2 --rounds 400 --loss 10 --seed "$seed" --capture "$capture" \
    --radiotap >"$work/lab.out" 2>&1; then
    cat "$work/lab.out"
    exit 1
fi

labnet=02:4c:41:42:00:01
count() { tshark -r "$capture" -Y "$1" 2>/dev/null | wc -l; }
fail=0
expect() {  # description, filter
    if [[ $(count "$2") -eq 0 ]]; then
        echo "missing: $1 ($2)"
        fail=1
    fi
}

[[ $(count "_ws.malformed || _ws.expert.severity == error") -eq 0 ]] || { echo "malformed frames"; fail=1; }
[[ $(tshark -r "$capture" -T fields -e frame.encap_type 2>/dev/null | sort -u) == 23 ]] ||
    { echo "not radiotap"; fail=1; }
for n in 1 2; do
    station=02:57:36:00:00:0$n
    expect "probe request of $n" "wlan.fc.type_subtype == 4 && wlan.sa == $station"
    expect "probe response to $n" \
        "wlan.fc.type_subtype == 5 && wlan.da == $station && wlan.bssid == $labnet && wlan.ssid == \"LabNet\""
    expect "authentication of $n" \
        "wlan.fc.type_subtype == 11 && wlan.sa == $station && wlan.da == $labnet && wlan.fixed.auth_seq == 1"
    expect "authentication answer to $n" \
        "wlan.fc.type_subtype == 11 && wlan.da == $station && wlan.sa == $labnet && wlan.fixed.status_code == 0"
    expect "association request of $n" "wlan.fc.type_subtype == 0 && wlan.sa == $station && wlan.da == $labnet"
    expect "association response to $n" \
        "wlan.fc.type_subtype == 1 && wlan.da == $station && wlan.fixed.status_code == 0"
done

# LabNet beacons every 100 time units: 102.4 ms.
tshark -r "$capture" -Y "wlan.fc.type_subtype == 8 && wlan.bssid == $labnet" \
    -T fields -e frame.time_epoch 2>/dev/null >"$work/beacons"
[[ $(wc -l <"$work/beacons") -ge 3 ]] || { echo "too few beacons"; fail=1; }
awk 'NR > 1 { d = $1 - last; if (d < 0.1023 || d > 0.1025) { print "beacon gap " d; bad = 1 } }
     { last = $1 } END { exit bad }' "$work/beacons" || fail=1

# Each transmitter's first attempts of data frames count up.
tshark -r "$capture" -Y "wlan.fc.type == 2 && wlan.fc.retry == 0" -T fields -e wlan.ta -e wlan.seq \
    2>/dev/null >"$work/data"
[[ $(wc -l <"$work/data") -ge 1600 ]] || { echo "too few data frames"; fail=1; }
awk '($1 in last) && $2 <= last[$1] { print "sequence " $2 " after " last[$1] " from " $1; bad = 1 }
     { last[$1] = $2 } END { exit bad }' "$work/data" || fail=1
exit $fail
