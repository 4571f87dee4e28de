// The process's channel to the adapter: the global CommG. Its public members are read
// (and SmartCardInUse written) by the callers directly, without a lock; refresh() keeps
// them current from the adapter.
#pragma once

#include <cstdint>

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
constexpr int32_t kScanKindStation = 3;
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
    void refresh();

  private:
    // Fills the members, which read "no card, no link", from the adapter.
    void readFrom(devlink::DeviceChannel& channel);

    devlink::DeviceChannel* channel_ = nullptr;
    bool smartCardSession_ = false;
};

extern DEVLINK_API KRAN_COMM CommG;

// Appends the six bytes to text as "FF:FF:FF:FF:FF:FF".
DEVLINK_API void Print802Address(char* text, unsigned char* address);
