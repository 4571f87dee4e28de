// Frames the card hears: which it keeps for the host, and the form the host reads them in.
#include <algorithm>

#include "emulator/card/byte_words.h"
#include "emulator/card/card.h"
#include "emulator/radio/frame_header.h"

namespace emulator {
namespace {

// The receive information word (the signal) and an unused word come before the frame.
constexpr size_t kFrameHeadBytes = 4;

// Where the BSSID sits, by the distribution-system bits; a frame between two distribution
// systems names none.
std::optional<size_t> bssidOffset(uint16_t control) {
    switch (control & (kFrameToDs | kFrameFromDs)) {
        case 0:
            return kHeaderAddress3;
        case kFrameToDs:
            return kHeaderAddress1;
        case kFrameFromDs:
            return kHeaderAddress2;
        default:
            return std::nullopt;
    }
}

bool sameAddress(std::span<const uint8_t> frame, size_t at, const MacAddress& address) {
    return sameMac(frame.data() + at, address.data());
}

}  // namespace

void Card::hear(std::span<const uint8_t> frame, uint16_t signal) {
    if (state_ != CardState::Running)
        return;
    const bool management =
        frame.size() >= kFrameHeaderLength && (frameControlOf(frame) & kFrameTypeBits) == 0;
    // Only frames the card takes pass its duplicate filter: on a crowded channel most are not.
    if (!management && !keeps(frame))
        return;
    if (duplicates_.repeats(frame))
        return;
    if (management) {
        if (model_)
            model_->heard(frame, signal);
        if (!keeps(frame))
            return;
    }
    WordRecord* record = frames_.add();
    if (!record)
        return;
    headAndBytesToWords({static_cast<uint16_t>(kFrameHeadBytes + frame.size()), signal, 0}, frame,
                        record->words);
    updateLevels();
    // Inside a port access the host looks at the line itself.
    if (!transmitting_)
        notifyInterrupt();
}

bool Card::keeps(std::span<const uint8_t> frame) const {
    if (promiscuous_)
        return true;
    if (frame.size() < kFrameHeaderLength)
        return false;
    const uint16_t control = frameControlOf(frame);
    if ((control & kFrameTypeBits) != kFrameTypeData)
        return false;
    const bool group = frame[kHeaderAddress1] & 0x01;
    if (!group && !sameAddress(frame, kHeaderAddress1, stationAddress_))
        return false;
    // A group frame of its own that the access point relays to the BSS is not heard again.
    const bool relayed = (control & (kFrameToDs | kFrameFromDs)) == kFrameFromDs;
    if (group && relayed && sameAddress(frame, kHeaderAddress3, stationAddress_))
        return false;
    if (!bssid_)
        return true;
    const std::optional<size_t> at = bssidOffset(control);
    return at && sameAddress(frame, *at, *bssid_);
}

void Card::beaconDue() {
    if (state_ == CardState::Running && model_)
        model_->beaconDue();
}

void Card::injectRawFrame(uint16_t length, std::vector<uint16_t> words) {
    if (WordRecord* record = frames_.add())
        record->assign(length, words);
    updateLevels();
    notifyInterrupt();
}

}  // namespace emulator
