// BSS descriptions as the firmware and the host exchange them. A body is the 8-byte timestamp,
// the beacon interval, the capability, then the SSID, Supported Rates and DS Parameter Set
// elements and a CF Parameter Set (infrastructure) or an IBSS Parameter Set. A scan entry is the
// BSSID, the signal word, the body's length and the body, padded to an even length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator/radio/bss.h"

namespace emulator {

constexpr size_t kScanEntryHeadBytes = 10;

void appendBssBody(const Bss& bss, uint64_t timestamp, std::vector<uint8_t>& out);
void appendScanEntry(const Bss& bss, uint64_t timestamp, std::vector<uint8_t>& out);

// The SSID, rates, channel, beacon interval, capability and ATIM window a body describes; none
// when it is cut short or its first three elements are not SSID, rates and DS set.
std::optional<Bss> parseBssBody(std::span<const uint8_t> body);

// The BSS of a scan entry, with its BSSID and signal word; none when it is malformed.
std::optional<Bss> parseScanEntry(std::span<const uint8_t> entry);

}  // namespace emulator
