// A frame the host gave with CMD_TRANSMIT goes out as a data frame: the card sets the type bits
// and its sequence number and keeps the distribution-system bits the host chose.
#include "emulator/card/card.h"
#include "emulator/radio/frame_header.h"

namespace emulator {
namespace {

constexpr size_t kTagBytes = 4;

}  // namespace

void Card::transmitFrame(std::span<uint8_t> bytes, uint16_t txWord) {
    const std::span<uint8_t> frame = bytes.subspan(kTagBytes);
    setFrameControl(frame, (frameControlOf(frame) & ~kFrameTypeBits) | kFrameTypeData);
    sendOnAir(frame);
    if (recording_) {
        const uint32_t tag =
            static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
        transmitted_.push_back({tag, txWord, {frame.begin(), frame.end()}});
    }
}

void Card::sendOnAir(std::span<uint8_t> frame) {
    if (frame.size() >= kFrameHeaderLength)
        sequence_.stamp(frame);
    if (!air_)
        return;
    const bool outer = transmitting_;
    transmitting_ = true;
    air_->transmit(*this, frame);
    transmitting_ = outer;
}

}  // namespace emulator
