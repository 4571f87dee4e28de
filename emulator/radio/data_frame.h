// 802.11 data frames as the air carries them: the 24-byte header, then the body, no FCS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator/radio/frame_header.h"
#include "emulator/radio/mac_address.h"

namespace emulator {

constexpr uint16_t kFrameData = 0x0008;      // type data, subtype 0
constexpr uint16_t kFrameTypeMask = 0x00FC;  // type and subtype bits
constexpr size_t kDataHeaderLength = 24;

struct DataFrame {
    uint16_t frameControl = kFrameData;
    MacAddress address1{};
    MacAddress address2{};
    MacAddress address3{};
    std::span<const uint8_t> body;

    uint16_t dsBits() const { return frameControl & kFrameDsMask; }
};

// The fields of a data frame; none for a frame of another type or shorter than its header.
// The body refers into frame.
std::optional<DataFrame> parseDataFrame(std::span<const uint8_t> frame);

// Replaces out with the frame: duration and sequence control 0. The body must not refer into out.
void writeDataFrame(const DataFrame& frame, std::vector<uint8_t>& out);

}  // namespace emulator
