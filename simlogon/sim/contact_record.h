// The EF_ADN record (GSM 11.11) of length R: the name in bytes 0 to R - 15 (unused bytes FF),
// the number part's length in octets with its type octet at R - 14, the type at R - 13, the
// digits in bytes R - 12 to R - 3 (the earlier digit in the low half, filler F).
#pragma once

#include <cstdint>

namespace simlogon::sim {

constexpr int kContactFixedBytes = 14;  // what follows the name
constexpr int kContactRecordAtMost = 255;
constexpr int kContactNumberOctets = 10;
constexpr int kContactNumberText = 2 * kContactNumberOctets + 1;

// Whether a record of this length has the layout above.
constexpr bool ContactLengthFits(int length) {
    return length >= kContactFixedBytes && length <= kContactRecordAtMost;
}

// An empty entry (its byte 1 FF or CC) gives false and empty texts. Otherwise the name
// (length - 14 characters at most, and a NUL) and the number (at most its 10 octets' digits
// up to the filler, and a NUL; a length beyond them is cut to them). The type of number adds
// no plus sign.
bool DecodeContact(const uint8_t* record, int length, char* name, char* number);

}  // namespace simlogon::sim
