// The instruction bytes the emulated cards serve (GSM 11.11 and ISO 7816-4 share them).
#pragma once

#include <cstdint>

namespace emulator::sim {

constexpr uint8_t kSelect = 0xA4;
constexpr uint8_t kGetResponse = 0xC0;
constexpr uint8_t kStatus = 0xF2;
constexpr uint8_t kReadBinary = 0xB0;
constexpr uint8_t kUpdateBinary = 0xD6;
constexpr uint8_t kReadRecord = 0xB2;
constexpr uint8_t kUpdateRecord = 0xDC;
constexpr uint8_t kVerify = 0x20;
constexpr uint8_t kChange = 0x24;
constexpr uint8_t kDisable = 0x26;
constexpr uint8_t kEnable = 0x28;
constexpr uint8_t kUnblock = 0x2C;  // ISO: RESET RETRY COUNTER
constexpr uint8_t kRunGsmAlgorithm = 0x88;

}  // namespace emulator::sim
