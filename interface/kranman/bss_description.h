// BssDescription: a BSS as scan results, join criteria and the current BSS describe it.
// Packed; the layout is shared with the management driver.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian");

#pragma pack(push, 1)
struct BssDescription {
    uint8_t Bssid[6];
    uint16_t SignalWord;
    uint8_t Ssid[33];  // SSID bytes followed by a zero byte
    uint8_t Reserved41[3];
    uint32_t SsidLength;
    uint8_t Channel;
    uint16_t Capability;
    uint8_t Rates[16];
    uint32_t RateCount;
    uint16_t PresentFlags;
    uint16_t BeaconInterval;
    uint16_t JoinParameter;
    uint8_t CfpCount;
    uint8_t CfpPeriod;
    uint16_t CfpMaxDuration;
    uint16_t CfpDurationRemaining;
    uint16_t AtimWindow;
    uint32_t ExtraLength;  // bytes of further elements kept (at most 64)
    uint8_t Extra[64];
};
#pragma pack(pop)

static_assert(offsetof(BssDescription, Ssid) == 8);
static_assert(offsetof(BssDescription, SsidLength) == 44);
static_assert(offsetof(BssDescription, Channel) == 48);
static_assert(offsetof(BssDescription, Capability) == 49);
static_assert(offsetof(BssDescription, Rates) == 51);
static_assert(offsetof(BssDescription, RateCount) == 67);
static_assert(offsetof(BssDescription, PresentFlags) == 71);
static_assert(offsetof(BssDescription, JoinParameter) == 75);
static_assert(offsetof(BssDescription, AtimWindow) == 83);
static_assert(offsetof(BssDescription, ExtraLength) == 85);
static_assert(offsetof(BssDescription, Extra) == 89);
static_assert(sizeof(BssDescription) == 153);
