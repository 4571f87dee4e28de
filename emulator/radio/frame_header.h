// The 802.11 header fields every frame on the air carries: frame control, the addresses, and
// the sequence control word that counts each sender's frames (little-endian at offset 22).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "emulator/radio/mac_address.h"

namespace emulator {

constexpr size_t kHeaderAddress1 = 4;
constexpr size_t kHeaderAddress2 = 10;
constexpr size_t kHeaderAddress3 = 16;
constexpr size_t kHeaderSequence = 22;
constexpr size_t kFrameHeaderLength = 24;

constexpr uint16_t kFrameTypeBits = 0x000C;
constexpr uint16_t kFrameTypeManagement = 0x0000;
constexpr uint16_t kFrameTypeData = 0x0008;
constexpr uint16_t kFrameToDs = 0x0100;
constexpr uint16_t kFrameFromDs = 0x0200;
constexpr uint16_t kFrameDsMask = 0x0300;
constexpr uint16_t kFrameRetry = 0x0800;

inline uint16_t frameControlOf(std::span<const uint8_t> frame) {
    return static_cast<uint16_t>(frame[0] | frame[1] << 8);
}

inline void setFrameControl(std::span<uint8_t> frame, uint16_t control) {
    frame[0] = static_cast<uint8_t>(control);
    frame[1] = static_cast<uint8_t>(control >> 8);
}

inline MacAddress addressIn(std::span<const uint8_t> frame, size_t at) {
    MacAddress address;
    std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(at), address.size(), address.begin());
    return address;
}

// The sequence number (the upper 12 bits of sequence control).
inline uint16_t sequenceOf(std::span<const uint8_t> frame) {
    return static_cast<uint16_t>((frame[kHeaderSequence] | frame[kHeaderSequence + 1] << 8) >> 4);
}

// A sender's sequence numbers, 0 to 4095 and round again; fragment numbers stay 0.
class SequenceCounter {
  public:
    void stamp(std::span<uint8_t> frame) {
        const uint16_t control = static_cast<uint16_t>(next_ << 4);
        frame[kHeaderSequence] = static_cast<uint8_t>(control);
        frame[kHeaderSequence + 1] = static_cast<uint8_t>(control >> 8);
        next_ = (next_ + 1) & 0x0FFF;
    }

  private:
    uint16_t next_ = 0;
};

// A receiver's cache of the last sequence number heard from each transmitter: a retried frame
// whose number matches is a duplicate of one already heard.
class DuplicateFilter {
  public:
    // Whether the frame repeats the last one heard from its transmitter; it becomes the last.
    bool repeats(std::span<const uint8_t> frame) {
        if (frame.size() < kFrameHeaderLength)
            return false;
        const MacAddress transmitter = addressIn(frame, kHeaderAddress2);
        const uint16_t sequence = sequenceOf(frame);
        const bool retry = (frameControlOf(frame) & kFrameRetry) != 0;
        for (Entry& entry : last_) {
            if (entry.transmitter == transmitter) {
                const bool duplicate = retry && entry.sequence == sequence;
                entry.sequence = sequence;
                return duplicate;
            }
        }
        last_.push_back({transmitter, sequence});
        return false;
    }

  private:
    struct Entry {
        MacAddress transmitter;
        uint16_t sequence;
    };
    std::vector<Entry> last_;
};

}  // namespace emulator
