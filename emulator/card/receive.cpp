// Frames the card hears: which it keeps for the host, and the form the host reads them in.
#include <algorithm>

#include "emulator/card/byte_words.h"
#include "emulator/card/card.h"
#include "emulator/card/dot11.h"

namespace emulator {
namespace {

// The receive information word (the signal) and an unused word come before the frame.
constexpr size_t kFrameHeadBytes = 4;

// Where the BSSID sits, by the distribution-system bits; a frame between two distribution
// systems names none.
std::optional<size_t> bssidOffset(uint16_t control) {
    switch (control & (dot11::kToDs | dot11::kFromDs)) {
        case 0:
            return dot11::kAddress3;
        case dot11::kToDs:
            return dot11::kAddress1;
        case dot11::kFromDs:
            return dot11::kAddress2;
        default:
            return std::nullopt;
    }
}

bool sameAddress(std::span<const uint8_t> frame, size_t at, const MacAddress& address) {
    return std::equal(address.begin(), address.end(), frame.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

void Card::hear(std::span<const uint8_t> frame, uint16_t signal) {
    if (state_ != CardState::Running)
        return;
    const bool management =
        frame.size() >= dot11::kHeaderBytes && (dot11::frameControl(frame) & dot11::kTypeMask) == 0;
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
    record->length = static_cast<uint16_t>(kFrameHeadBytes + frame.size());
    headAndBytesToWords({signal, 0}, frame, record->words);
    // Inside a port access the host looks at the line itself.
    if (!transmitting_)
        notifyInterrupt();
}

bool Card::keeps(std::span<const uint8_t> frame) const {
    if (promiscuous_)
        return true;
    if (frame.size() < dot11::kHeaderBytes)
        return false;
    const uint16_t control = dot11::frameControl(frame);
    if ((control & dot11::kTypeMask) != dot11::kTypeData)
        return false;
    const bool group = frame[dot11::kAddress1] & 0x01;
    if (!group && !sameAddress(frame, dot11::kAddress1, stationAddress_))
        return false;
    // A group frame of its own that the access point relays to the BSS is not heard again.
    const bool relayed = (control & (dot11::kToDs | dot11::kFromDs)) == dot11::kFromDs;
    if (group && relayed && sameAddress(frame, dot11::kAddress3, stationAddress_))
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
        *record = {length, std::move(words)};
    notifyInterrupt();
}

}  // namespace emulator
