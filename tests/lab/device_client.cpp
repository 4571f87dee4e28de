// A program started beside the lab: CommG reaches the lab's first adapter through the device
// socket that W36X_DEVICE names. It prints the link, the scan table and a smart-card unit's
// answer through the adapter's reader, and exits 0 when the link is up, the scan table
// holds entries and the card answered.
#include <cstdio>
#include <cstring>

#include "outside/devlink/kran_comm.h"

int main() {
    char address[32] = "";
    Print802Address(address, CommG.CardAddress);
    std::printf("card %s, link %s, network \"%s\", %s%s\n", address, CommG.LinkUp ? "up" : "down",
                CommG.NetworkName, (CommG.ModeFlags & kModeAdHoc) ? "ad hoc" : "infrastructure",
                CommG.Secure ? ", WEP" : "");
    for (int i = 0; i < CommG.ScanCount; ++i) {
        const ScanEntry& e = CommG.ScanTable[i];
        char entry[32] = "";
        Print802Address(entry, const_cast<unsigned char*>(e.Address));
        std::printf(
            "scan %d kind %d \"%s\" %s channel %d signal %d noise %d name \"%s\" ip %d.%d.%d.%d\n",
            i, e.Kind, e.NetworkName, entry, e.Channel, e.SignalNoise >> 8, e.SignalNoise & 0xFF,
            e.StationName, e.IpAddress[0], e.IpAddress[1], e.IpAddress[2], e.IpAddress[3]);
    }
    const bool reset = CommG.SmartCardReset() != 0;
    unsigned char getResponse[] = {0xA0, 0xC0, 0x00, 0x00, 0x16};
    unsigned char answer[0x18];
    int answerLength = sizeof answer;
    const bool answered =
        reset && CommG.SmartCardTransmit(getResponse, sizeof getResponse, answer, &answerLength) &&
        answerLength == 0x18;
    std::printf("smart card %s", reset ? "reset" : "absent");
    if (answered)
        std::printf(", GET RESPONSE gave %d bytes ending %02X %02X", answerLength,
                    answer[answerLength - 2], answer[answerLength - 1]);
    std::printf("\n");
    CommG.SmartCardPowerOff();
    return CommG.LinkUp && CommG.ScanCount > 0 && answered ? 0 : 1;
}
