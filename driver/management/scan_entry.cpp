/*
 * Turns the card's raw BSS record into a BssDescription. The fixed fields are read by offset, then
 * an ElementReader walks the elements, its position moving on as each is taken. The card's length
 * word and the bytes available are merged into one end first, so the reader has a single bound to
 * check. ScanEntrySize checks no bound: the length word must be readable before it is called.
 */
#include "driver/management/scan_entry.h"
#include "interface/wire_bytes.h"

#include <algorithm>
#include <cstring>

namespace {

// SSID, rates and DS parameter set come first, in this order, whatever their ids.
constexpr int IE_IN_ORDER = -1;
constexpr uint8_t IE_CF = 4;
constexpr uint8_t IE_IBSS = 6;
constexpr uint32_t kMaxSsid = 32;
constexpr uint32_t kMaxRates = 16;
constexpr uint32_t kMaxExtra = 64;

// Walks the elements of one entry without reading past its end.
class ElementReader {
  public:
    ElementReader(const uint8_t* bytes, uint32_t end) : bytes_(bytes), end_(end) {}
    // The next element's body and length, when it is wholly inside the entry (and has
    // the id asked for, if one is).
    const uint8_t* next(int id, uint32_t* length) {
        // A refusal leaves at_ and *length as they were, so after an absent optional element the
        // next call looks at the same bytes.
        if (at_ + 2 > end_ || (id >= 0 && bytes_[at_] != id))
            return nullptr;
        const uint32_t n = bytes_[at_ + 1];
        if (at_ + 2 + n > end_)
            return nullptr;
        const uint8_t* body = bytes_ + at_ + 2;
        at_ += 2 + n;
        *length = n;
        return body;
    }
    // The subtraction cannot wrap because ParseScanEntry builds a reader only when end is at least
    // 22, where at_ starts.
    const uint8_t* rest(uint32_t* length) const {
        *length = end_ - at_;
        return bytes_ + at_;
    }

  private:
    const uint8_t* bytes_;
    uint32_t end_;
    uint32_t at_ = kScanEntryFixedBytes;
};

}  // namespace

uint32_t ScanEntrySize(const uint8_t* entry) {
    // Adding 1 and clearing the low bit rounds up: L = 13 gives 24, L = 12 gives 22.
    return (kScanEntryCountedFrom + wire::ReadLe<uint16_t>(entry + kScanEntryLengthOffset) + 1) &
           ~1u;
}

void ParseScanEntry(const uint8_t* entry, uint32_t available, BssDescription* out) {
    std::memset(out, 0, sizeof(*out));
    if (available < kScanEntryFixedBytes)
        return;
    const uint32_t end = std::min(
        available, kScanEntryCountedFrom + wire::ReadLe<uint16_t>(entry + kScanEntryLengthOffset));
    std::memcpy(out->Bssid, entry, 6);
    out->SignalWord = wire::ReadLe<uint16_t>(entry + 6);
    out->BeaconInterval = wire::ReadLe<uint16_t>(entry + 18);
    out->Capability = wire::ReadLe<uint16_t>(entry + 20);
    out->PresentFlags = BSS_PRESENT_ALWAYS;
    // An L below 12 ends the entry inside its fixed part: the fields above stay, no element is
    // read.
    if (end < kScanEntryFixedBytes)
        return;

    ElementReader elements(entry, end);
    uint32_t n = 0;
    const uint8_t* ssid = elements.next(IE_IN_ORDER, &n);
    if (!ssid)
        return;
    // The reader has already stepped over the whole element, so trimming the copy does not shift
    // the rates.
    out->SsidLength = std::min(n, kMaxSsid);
    std::memcpy(out->Ssid, ssid, out->SsidLength);
    const uint8_t* rates = elements.next(IE_IN_ORDER, &n);
    if (!rates)
        return;
    out->RateCount = std::min(n, kMaxRates);
    std::memcpy(out->Rates, rates, out->RateCount);
    const uint8_t* ds = elements.next(IE_IN_ORDER, &n);
    if (!ds || n < 1)
        return;
    out->Channel = ds[0];

    // Order counts: a CF element that follows the IBSS one is not matched here and ends up in
    // Extra. One shorter than 6 bytes is consumed without setting its flag.
    const uint8_t* cf = elements.next(IE_CF, &n);
    if (cf && n >= 6) {
        out->CfpCount = cf[0];
        out->CfpPeriod = cf[1];
        out->CfpMaxDuration = wire::ReadLe<uint16_t>(cf + 2);
        out->CfpDurationRemaining = wire::ReadLe<uint16_t>(cf + 4);
        out->PresentFlags |= BSS_PRESENT_CF;
    }
    const uint8_t* ibss = elements.next(IE_IBSS, &n);
    if (ibss && n >= 2) {
        out->AtimWindow = wire::ReadLe<uint16_t>(ibss);
        out->PresentFlags |= BSS_PRESENT_IBSS;
    }
    const uint8_t* extra = elements.rest(&n);
    out->ExtraLength = std::min(n, kMaxExtra);
    std::memcpy(out->Extra, extra, out->ExtraLength);
}
