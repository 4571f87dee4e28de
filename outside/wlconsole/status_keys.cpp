/*
 * Turns the device block CommG into a Reading, writes a Reading out as the keys of "Status", and
 * derives notifications by comparing two Readings. The functions keep no state: the caller holds
 * the previous Reading and passes it in. ReadComm stops early without a card or a link, and the
 * fields it skips keep their defaults, which WriteStatus and ChangesBetween then take as they are.
 */
#include "outside/wlconsole/status_keys.h"

#include "outside/wlconsole/host_notifications.h"

namespace wlconsole {

namespace {

std::string AddressText(const uint8_t* address) {
    // Six pairs of digits and five colons make 17 characters, plus the terminator.
    char text[18] = {};
    Print802Address(text, const_cast<unsigned char*>(address));
    return text;
}

bool Zero(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (bytes[i])
            return false;
    return true;
}

}  // namespace

Reading ReadComm(const KRAN_COMM& comm) {
    Reading r;
    // An address of all zeros means that no card has answered.
    r.card = !Zero(comm.CardAddress, sizeof comm.CardAddress);
    if (!r.card)
        return r;
    r.mac = AddressText(comm.CardAddress);
    r.commands = comm.CommandCount;
    // The count comes from the device, so the loop is also bounded by the table's room.
    for (int i = 0; i < comm.ScanCount && i < kScanTableRoom; ++i)
        r.inRange.push_back(AddressText(comm.ScanTable[i].Address) + " " +
                            comm.ScanTable[i].NetworkName + " " + comm.ScanTable[i].StationName);
    r.linkUp = comm.LinkUp != 0;
    if (!r.linkUp)
        return r;
    r.adHoc = comm.ModeFlags & kModeAdHoc;
    r.network = comm.NetworkName;
    if (!r.adHoc)
        r.bssid = AddressText(comm.Bssid);
    r.channel = comm.Channel;
    r.dataRate = comm.DataRate;
    r.signal = comm.Signal;
    return r;
}

// The rate counts half megabits: 11 gives 11 / 2 = 5 and a remainder, so "5.5 Mbit/s"; 22 gives
// "11 Mbit/s".
std::string RateText(int halfMegabits) {
    if (halfMegabits <= 0)
        return "";
    std::string text = std::to_string(halfMegabits / 2);
    if (halfMegabits % 2)
        text += ".5";
    return text + " Mbit/s";
}

void WriteStatus(TDBASE& status, const StatusInputs& in) {
    const Reading& r = in.now;
    const char* state = !r.card ? "Not operating" : r.linkUp ? "Connected" : "Not connected";
    status.SetStr("Profile", in.profile.c_str());
    status.SetStr("Status", state);
    status.SetStr("Network", r.network.c_str());
    status.SetStr("OpMode", !r.linkUp ? "" : r.adHoc ? "Ad hoc" : "Infrastructure");
    status.SetStr("AP", r.bssid.c_str());
    status.SetInt("Channel", r.channel);
    status.SetStr("Speed", RateText(r.dataRate).c_str());
    status.SetStr("MAC", r.mac.c_str());
    status.SetInt("Signal", r.signal);
    status.SetInt("Throughput", static_cast<int>(in.commandsPerSecond));
    // The lookup is by exact text, so the keys of the map must be spelled as AddressText writes a
    // BSSID.
    const auto ip = in.accessPointAddresses.find(r.bssid);
    status.SetStr("APIP",
                  r.bssid.empty() || ip == in.accessPointAddresses.end() ? "" : ip->second.c_str());
    status.SetInt("Mode", r.adHoc ? 1 : 0);
}

std::vector<Notification> ChangesBetween(const Reading& before, const Reading& now) {
    std::vector<Notification> out;
    if (now.card && !before.card)
        out.push_back({HN_CARD_FOUND});
    // The network counts as the same only if both readings are linked with equal name and kind.
    // Going from network A straight to B therefore gives HN_LEFT and then HN_JOINED, while a new
    // BSSID under the same name gives only HN_ROAMING.
    const bool sameNetwork =
        now.linkUp && before.linkUp && now.network == before.network && now.adHoc == before.adHoc;
    if (before.linkUp && !sameNetwork)
        out.push_back({HN_LEFT});
    if (!now.card && before.card)
        out.push_back({HN_CARD_NOT_FOUND});
    if (sameNetwork && now.bssid != before.bssid)
        out.push_back({HN_ROAMING});
    // An unlinked reading has adHoc false, so leaving an ad hoc network reports a changed mode
    // too.
    if (now.adHoc != before.adHoc)
        out.push_back({HN_MODE_CHANGED});
    if (now.linkUp && !sameNetwork)
        out.push_back({HN_JOINED});
    if (now.inRange != before.inRange)
        out.push_back({HN_SCAN_CHANGED});
    return out;
}

}  // namespace wlconsole
