/*
 * Converts 802.11 data frames between raw bytes and DataFrame, whose body is a view and not a
 * copy. Parsing checks the length before it reads any header byte, and writing lays down a zeroed
 * header before it fills in the fields and appends the body.
 */
#include "emulator/radio/data_frame.h"

#include <algorithm>

namespace emulator {
namespace {

constexpr size_t kAddress1 = 4;
constexpr size_t kAddress2 = 10;
constexpr size_t kAddress3 = 16;

MacAddress addressAt(std::span<const uint8_t> frame, size_t offset) {
    MacAddress address;
    std::copy_n(frame.begin() + offset, address.size(), address.begin());
    return address;
}

}  // namespace

std::optional<DataFrame> parseDataFrame(std::span<const uint8_t> frame) {
    if (frame.size() < kDataHeaderLength)
        return std::nullopt;
    const uint16_t frameControl = frame[0] | frame[1] << 8;
    // The mask leaves out the DS and retry bits, so a control word of 0x0908 passes: 0x0908 &
    // 0x00FC is 0x0008. A nonzero subtype such as 0x0088 is refused.
    if ((frameControl & kFrameTypeMask) != kFrameData)
        return std::nullopt;
    return DataFrame{.frameControl = frameControl,
                     .address1 = addressAt(frame, kAddress1),
                     .address2 = addressAt(frame, kAddress2),
                     .address3 = addressAt(frame, kAddress3),
                     .body = frame.subspan(kDataHeaderLength)};
}

void writeDataFrame(const DataFrame& frame, std::vector<uint8_t>& out) {
    out.assign(kDataHeaderLength, 0);
    out[0] = frame.frameControl & 0xFF;
    out[1] = frame.frameControl >> 8;
    std::copy(frame.address1.begin(), frame.address1.end(), out.begin() + kAddress1);
    std::copy(frame.address2.begin(), frame.address2.end(), out.begin() + kAddress2);
    std::copy(frame.address3.begin(), frame.address3.end(), out.begin() + kAddress3);
    out.insert(out.end(), frame.body.begin(), frame.body.end());
}

}  // namespace emulator
