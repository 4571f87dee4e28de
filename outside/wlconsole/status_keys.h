// The "Status" database as the host keeps it: each key written from CommG (link, network,
// mode, scan) and its readouts of the joined network (channel, rate, signal, BSSID, card
// commands), and the notifications a change between two readings makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/corekit/tdbase.h"
#include "outside/devlink/kran_comm.h"

namespace wlconsole {

// What the host read of CommG at one refresh.
struct Reading {
    bool card = false;  // a card answered (its address is known)
    bool linkUp = false;
    bool adHoc = false;
    std::string network;
    std::string bssid;  // "FF:FF:..." of the joined access point; empty in ad hoc or unlinked
    std::string mac;
    int channel = 0;
    int dataRate = 0;  // 500 kbit/s
    int signal = 0;
    uint32_t commands = 0;
    // The networks and stations in range, as addresses and names, to see the table change.
    std::vector<std::string> inRange;
};

Reading ReadComm(const KRAN_COMM& comm);

// "11 Mbit/s", "5.5 Mbit/s"; empty for 0.
std::string RateText(int halfMegabits);

struct StatusInputs {
    Reading now;
    uint32_t commandsPerSecond = 0;
    std::string profile;
    // "APIP": the joined access point's address, by its BSSID, as the host was told.
    std::map<std::string, std::string> accessPointAddresses;
};

// Writes every key of "Status" the host keeps except the "Sc*" keys.
void WriteStatus(TDBASE& status, const StatusInputs& in);

struct Notification {
    uint32_t code;
    int wParam = 0;
    int lParam = 0;
};

// The notifications that the change from before to now makes, in the order they happened:
// the card found, the network left, the card lost, the access point changed within the network
// (roaming), the kind changed, the network joined, the table of networks in range changed.
std::vector<Notification> ChangesBetween(const Reading& before, const Reading& now);

}  // namespace wlconsole
