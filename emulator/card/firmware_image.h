// The firmware image format the card boots from RAM.
//
// Little-endian header, then the body:
//   0  magic "W3FW"        4  u16 format version (1)   6  u16 header length (>= 22)
//   8  u16 model          10  u16 firmware major      12  u16 firmware minor
//  14  u32 body length    18  u32 CRC-32 of every image byte outside this field
// The body starts at the header length. Bytes after the body are not part of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace emulator {

struct FirmwareInfo {
    uint16_t model = 0;
    uint16_t major = 0;
    uint16_t minor = 0;

    bool operator==(const FirmwareInfo&) const = default;
};

constexpr size_t kFirmwareHeaderBytes = 22;

// A valid image with a deterministic body of bodyBytes bytes.
std::vector<uint8_t> buildFirmwareImage(const FirmwareInfo& info, uint32_t bodyBytes);

// The identity of a valid image; nothing for a short, truncated, foreign or damaged one.
std::optional<FirmwareInfo> parseFirmwareImage(std::span<const uint8_t> bytes);

}  // namespace emulator
