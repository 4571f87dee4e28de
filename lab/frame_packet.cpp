#include "lab/frame_packet.h"

namespace lab {

void FramePacket::take(std::vector<uint8_t>& frame) {
    frame_.swap(frame);
    describe();
}

void FramePacket::copy(std::span<const uint8_t> frame) {
    frame_.assign(frame.begin(), frame.end());
    describe();
}

void FramePacket::describe() {
    buffer_ = {nullptr, frame_.data(), static_cast<UINT>(frame_.size())};
    packet_ = NDIS_PACKET{};
    packet_.Private.Head = packet_.Private.Tail = &buffer_;
}

}  // namespace lab
