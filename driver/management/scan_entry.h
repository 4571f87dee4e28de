// ScanEntry: a BSS as the card reports it (scan results, BSS information events), and its
// parse into a BssDescription.
#pragma once

#include <cstdint>

#include "interface/kranman/bss_description.h"

// Fixed part: BSSID (6), SignalWord (2), L (2: bytes from offset 10 on), timestamp (8),
// beacon interval (2), capability (2); the information elements follow at 22.
constexpr uint32_t kScanEntryFixedBytes = 22;
constexpr uint32_t kScanEntryLengthOffset = 8;
constexpr uint32_t kScanEntryCountedFrom = 10;

constexpr uint16_t BSS_PRESENT_ALWAYS = 0x1F1;
constexpr uint16_t BSS_PRESENT_CF = 0x200;
constexpr uint16_t BSS_PRESENT_IBSS = 0x400;
constexpr uint16_t BSS_STARTED_HERE = 0x800;

constexpr uint16_t CAPABILITY_ESS = 0x0001;
constexpr uint16_t CAPABILITY_IBSS = 0x0002;

// Bytes the entry at entry takes: 10 + L rounded up to even.
uint32_t ScanEntrySize(const uint8_t* entry);

// Parses the entry, of which available bytes can be read, into out (cleared first).
// Elements are taken in their order (SSID, rates, DS parameter set, then the optional CF
// and IBSS parameter sets, then up to 64 bytes of others); an element that runs past the
// entry or past the bytes available ends the parse, a SSID longer than 32 or rates longer
// than 16 keep what fits.
void ParseScanEntry(const uint8_t* entry, uint32_t available, BssDescription* out);
