#!/usr/bin/env bash
# The SIM logon over the emulated adapter, as the lab runs it with --tap: w36xlogon in adapter
# 1's namespace reaches the SIM in the adapter's reader through the lab's device socket, its
# solicitation crosses the kernel, the card, the air and the access point to the agent on
# LabNet's wired side; the logon, a refresh (a lifetime of 6 s is refreshed after 3) and the
# deregistration at Ctrl-C run over that path. The agent's lines show each request from kran1's
# address; the capture of the air holds the protocol's datagrams, which this test's decoder
# and tshark with the project's Lua dissector both read without a malformed one. Then an agent
# that refuses the challenge: the logon fails with the number of the agent's text. Nothing of
# the lab is left afterwards. With "pcsc" the SIM sits in a private pcscd's reader instead and
# the logon alone is checked. Root only; exit 77 (skipped) otherwise.
#   logon_over_adapter.sh KRANLAB LOGON_CAPTURE DISSECTOR [pcsc]
set -euo pipefail
kranlab=$1
decoder=$2
dissector=$3
mode=${4:-adapter}
if ((EUID != 0)); then
    echo "skipped: TAP interfaces and network namespaces need root"
    exit 77
fi
for tool in ip tshark; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/lab_run.sh"
p=lg$$
pin=7305
cat >"$work/sim.card" <<CARD
kind gsm
imsi 001019988776655
ki 00112233445566778899AABBCCDDEEFF
pin $pin 3 3
puk 24681357
CARD

# Ends the lab as a person does, and checks that nothing it started outlives it.
end_lab() {
    kill -INT "$lab"
    local status=0
    wait "$lab" || status=$?
    lab=
    ((status == 0)) || { echo "kranlab ended with $status"; cat "$work/lab.out"; exit 1; }
    # The lab reaps w36xlogon and says so; its pid may be another process's by now.
    for pid in $(sed -n 's/^logon     w36xlogon .* pid \([0-9]*\)$/\1/p' "$work/lab.out"); do
        grep -q '^logon     w36xlogon ended with exit status' "$work/lab.out" || {
            echo "the lab did not see w36xlogon $pid end"; cat "$work/lab.out"; exit 1; }
    done
    # This run's names exactly: another run's may begin with them.
    ! ip netns list | grep -E "^(${p}1|${p}wire)( |$)" ||
        { echo "namespaces outlived the lab:"; ip netns list; exit 1; }
}
expect() {  # pattern, file
    grep -q -- "$1" "$2" || { echo "missing: $1"; cat "$2"; exit 1; }
}

if [[ $mode == pcsc ]]; then
    start_lab "$work/lab.out" "$kranlab" --tap --name "$p" --adapters 1 --sim "$work/sim.card" \
        --pcsc --seconds 120
    wait_for '^logon     AUTHEV_CONNECTED' "$work/lab.out"
    daemon=$(sed -n 's/^pcscd     a private pcscd with the SIM in its reader, in \(.*\)$/\1/p' "$work/lab.out")
    [[ -S $daemon/run/pcscd.comm ]] || { echo "no daemon in '$daemon'"; exit 1; }
    end_lab
    expect '^logon     w36xlogon (SIM in pcscd)' "$work/lab.out"
    expect '^agent     deregistration from 10.36.0.1 lifetime 0 answered' "$work/lab.out"
    expect '^logon     connected, and logged off cleanly$' "$work/lab.out"
    expect "^pin $pin 3 3" "$work/sim.card"
    ! pgrep -f "$daemon" >/dev/null || { echo "the private pcscd outlived the lab"; exit 1; }
    [[ ! -e $daemon ]] || { echo "the lab's folder outlived it"; exit 1; }
    echo "logged on and off with the SIM in the private pcscd"
    exit 0
fi

start_lab "$work/lab.out" "$kranlab" --tap --name "$p" --adapters 1 --sim "$work/sim.card" \
    --logon-lifetime 6 --capture "$work/air.pcap" --seconds 120
wait_for '^logon     AUTHEV_CONNECTED' "$work/lab.out"
# The refresh: a registration after the challenge's.
wait_for '^agent     registration from 10.36.0.1 lifetime 60 answered' "$work/lab.out"
wait_for '^logon     connected (' "$work/lab.out"
end_lab
for request in solicitation identity start challenge registration deregistration; do
    expect "^agent     $request from 10.36.0.1 lifetime [0-9]* answered" "$work/lab.out"
done
expect '^logon     AUTHEV_DISCONNECTED$' "$work/lab.out"
expect '^logon     connected, and logged off cleanly$' "$work/lab.out"
! grep -q "$pin" "$work/lab.out" || { echo "the PIN was shown"; exit 1; }
# The PIN was verified at the first try: the card kept its tries.
expect "^pin $pin 3 3" "$work/sim.card"

"$decoder" "$work/air.pcap" >"$work/decoded" || { echo "the decoder refused:"; cat "$work/decoded"; exit 1; }
cat "$work/decoded"
# The exchange in order, each step one pattern (a broadcast crosses the air twice).
steps=(
    '^10.36.0.1 > 255.255.255.255 solicitation$'
    '^10.36.0.254 > 10.36.0.1 advertisement limit 14400 agent-address 10.36.0.254$'
    '^10.36.0.1 > 10.36.0.254 request lifetime 0 client 10.36.0.1 agent 10.36.0.254 .* eap-response identity$'
    '^10.36.0.254 > 10.36.0.1 reply code 10 .* eap-request sim-start$'
    '^10.36.0.1 > 10.36.0.254 request .* eap-response sim-start$'
    '^10.36.0.254 > 10.36.0.1 reply code 10 .* eap-request sim-challenge rands 3$'
    '^10.36.0.1 > 10.36.0.254 request lifetime 60 .* eap-response sim-challenge new-spi auth$'
    '^10.36.0.254 > 10.36.0.1 reply code 1 lifetime 6 .* eap-success auth$'
    '^10.36.0.1 > 10.36.0.254 request lifetime 60 client 10.36.0.1 agent 10.36.0.254 time [0-9]* auth$'
    '^10.36.0.254 > 10.36.0.1 reply code 1 lifetime 6 .* auth$'
    '^10.36.0.1 > 10.36.0.254 request lifetime 0 .* auth$'
    '^10.36.0.254 > 10.36.0.1 reply code 1 lifetime 0 .* auth$'
)
line=0
for step in "${steps[@]}"; do
    found=$(tail -n +$((line + 1)) "$work/decoded" | grep -n -m1 -- "$step" | cut -d: -f1) ||
        { echo "missing after line $line: $step"; exit 1; }
    line=$((line + found))
done

# The agent refuses the challenge: the number in its text is the failure. The lab runs while
# tshark reads the first capture.
start_lab "$work/lab.out" "$kranlab" --tap --name "$p" --adapters 1 --sim "$work/sim.card" \
    --logon-reject "77 subscriber barred" --capture "$work/refused.pcap" --seconds 120

lua=(-X "lua_script:$dissector")
malformed() { tshark "${lua[@]}" -n -r "$1" -Y '_ws.malformed || _ws.expert.severity == error' 2>/dev/null | wc -l; }
# Per logon datagram (not those quoted in ICMP errors): type, reply code, lifetime, SIM subtype, RANDs, advertised agent.
tshark "${lua[@]}" -n -r "$work/air.pcap" -Y "w36x_logon && !icmp" -T fields -E "separator=|" -e w36x_logon.type \
    -e w36x_logon.code -e w36x_logon.lifetime -e w36x_logon.eap.subtype -e w36x_logon.sim.rand \
    -e w36x_logon.agent_address 2>/dev/null >"$work/fields"
bad=$(malformed "$work/air.pcap")
echo "tshark: $(wc -l <"$work/fields") logon datagrams, $bad malformed"
((bad == 0 && $(wc -l <"$work/fields") == $(wc -l <"$work/decoded"))) || exit 1
grep -q '^3||60|2||$' "$work/fields" || { echo "tshark shows no challenge response"; exit 1; }
grep -q '^4|10|0|2|[0-9a-f]*,[0-9a-f]*,[0-9a-f]*|$' "$work/fields" || { echo "tshark shows no challenge of 3 RANDs"; exit 1; }
grep -q '^4|1|0|||$' "$work/fields" || { echo "tshark shows no confirmed deregistration"; exit 1; }
grep -q '^2|||||10.36.0.254$' "$work/fields" || { echo "tshark shows no advertisement"; exit 1; }

wait_for '^logon     w36xlogon ended with exit status 1' "$work/lab.out"
end_lab
expect '^agent     challenge from 10.36.0.1 lifetime 60 answered' "$work/lab.out"
expect '^logon     AUTHEV_FAILED 77$' "$work/lab.out"
expect '^logon     not connected: the agent refused the logon with failure 77$' "$work/lab.out"
"$decoder" "$work/refused.pcap" >"$work/decoded"
expect 'reply code 15 .* eap-failure failure-text "77 subscriber barred"' "$work/decoded"
(($(malformed "$work/refused.pcap") == 0))
echo "logged on, refreshed and off over the adapter; refused with the agent's text"
