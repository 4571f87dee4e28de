// The 802.11 header fields every frame on the air carries: frame control, the addresses, and
// the sequence control word that counts each sender's frames (little-endian at offset 22).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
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
// whose number matches is a duplicate of one already heard. It keeps the last kTransmitters
// transmitters it learnt, so frames from ever new addresses cannot make it grow.
class DuplicateFilter {
  public:
    static constexpr size_t kTransmitters = 64;

    // Whether the frame repeats the last one heard from its transmitter; it becomes the last.
    bool repeats(std::span<const uint8_t> frame) {
        if (frame.size() < kFrameHeaderLength)
            return false;
        const MacAddress transmitter = addressIn(frame, kHeaderAddress2);
        const uint16_t sequence = sequenceOf(frame);
        const bool retry = (frameControlOf(frame) & kFrameRetry) != 0;
        const auto [entry, learnt] = last_.try_emplace(transmitter, sequence);
        if (learnt) {
            remember(transmitter);
            return false;
        }
        const bool duplicate = retry && entry->second == sequence;
        entry->second = sequence;
        return duplicate;
    }

  private:
    // Once full, the transmitter learnt longest ago makes room for the one just learnt.
    void remember(const MacAddress& transmitter) {
        if (learnt_.size() < kTransmitters) {
            learnt_.push_back(transmitter);
            return;
        }
        last_.erase(learnt_[oldest_]);
        learnt_[oldest_] = transmitter;
        oldest_ = (oldest_ + 1) % kTransmitters;
    }

    std::unordered_map<MacAddress, uint16_t, MacAddressHash, MacAddressEqual> last_;
    std::vector<MacAddress> learnt_;  // in the order learnt, round from oldest_ once full
    size_t oldest_ = 0;
};

}  // namespace emulator
