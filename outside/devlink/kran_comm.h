// The process's channel to the adapter: the global CommG. Its public members are read
// (and SmartCardInUse written) by the callers directly, without a lock; refresh() keeps
// them current from the adapter, and a CommRefresher run by the host calls it every second
// and on every change the management driver reports.
//
// A process whose environment names a device socket in W36X_DEVICE (the lab serves one)
// has CommG attached to the adapter behind it as soon as devlink is loaded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "outside/devlink/devlink_api.h"

namespace devlink {
class DeviceChannel;
}

// One network or station in range.
struct ScanEntry {
    int32_t Kind;  // kScanKindStation for a station of an ad hoc network
    char NetworkName[33];
    uint8_t Address[6];
    int32_t Channel;    // 0 when unknown
    uint8_t Flags;      // kScanListedInInfrastructure
    int32_t Rates[16];  // in units of 500 kbit/s in the low 7 bits
    int32_t RateCount;
    uint16_t SignalNoise;  // high byte signal level, low byte noise level
    int32_t Workload;      // percent; -1 when not reported
    char StationName[33];  // empty when not reported
    int32_t IpAddress[4];  // one part each
};

constexpr int32_t kScanKindAccessPoint = 1;
constexpr int32_t kScanKindAdHocNetwork = 2;  // an IBSS the scan found, not a station of ours
constexpr int32_t kScanKindStation = 3;
// The card reports one signal value per network; the noise level beside it is a fixed floor,
// so that signal 40 gives the quality 83.
constexpr uint8_t kScanNoiseLevel = 10;
constexpr uint8_t kScanListedInInfrastructure = 0x01;
constexpr uint8_t kModeAdHoc = 0x02;
constexpr int kScanTableRoom = 128;

class DEVLINK_API KRAN_COMM {
  public:
    int32_t LinkUp = 0;
    int32_t SmartCardInUse = 0;
    uint8_t CardAddress[6] = {};
    int32_t Secure = 0;
    ScanEntry ScanTable[kScanTableRoom] = {};
    int32_t ScanCount = 0;
    int32_t ConnectionHandle = -1;  // 0 or more while a network connection is open
    char NetworkName[33] = {};
    uint8_t ModeFlags = 0;  // kModeAdHoc
    // The management driver's readouts of the joined network, for the control application's
    // status (0 and zeros without a link).
    int32_t Channel = 0;
    int32_t DataRate = 0;  // the joined network's highest rate, in 500 kbit/s
    int32_t Signal = 0;    // the card's signal level of the joined network
    uint8_t Bssid[6] = {};
    // Card commands the driver has issued so far (frames sent count among them): their
    // growth per second is the host's measure of throughput. 0 without a card.
    uint32_t CommandCount = 0;

    // Nonzero when a card in the adapter's reader answers and is ready for commands.
    int SmartCardReset();
    // Sends one command unit; *answerLength holds the answer bytes expected (data and the
    // status word). Nonzero: answer holds the data then SW1 SW2, *answerLength their count.
    int SmartCardTransmit(unsigned char* command, int length, unsigned char* answer,
                          int* answerLength);
    // Nonzero when it closed the session a reset opened.
    int SmartCardPowerOff();
    // Leaves the network; nonzero when the adapter did.
    int CloseConnection();

    // The adapter to reach from now on; null when there is none. The channel outlives
    // its use here.
    void attach(devlink::DeviceChannel* channel);
    // Reads the members anew from the adapter; with none they read "no card, no link".
    // SmartCardInUse is its users' and stays as they set it.
    void refresh();
    // A number that moves whenever the adapter reports a change; 0 without one.
    uint64_t changes() const;

  private:
    // Fills the members of next, which read "no card, no link", from the adapter.
    void readInto(devlink::DeviceChannel& channel, KRAN_COMM& next);
    // The other stations of the joined IBSS, after the networks of the scan.
    void addAdHocStations(devlink::DeviceChannel& channel, KRAN_COMM& next);
    void readAnnouncements(devlink::DeviceChannel& channel);

    struct Announced {
        std::string name;
        std::array<uint8_t, 4> ipAddress;
    };

    devlink::DeviceChannel* channel_ = nullptr;
    bool smartCardSession_ = false;
    // Held while the members are read and written.
    std::mutex refreshing_;
    // What the stations of ad hoc networks announced of themselves, by address.
    std::map<std::array<uint8_t, 6>, Announced> announced_;
};

extern DEVLINK_API KRAN_COMM CommG;

// Appends the six bytes to text as "FF:FF:FF:FF:FF:FF".
DEVLINK_API void Print802Address(char* text, unsigned char* address);
