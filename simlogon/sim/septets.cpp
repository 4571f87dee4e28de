/*
 * Converts between 7-bit values and a packed bit stream in which septet i starts at bit 7 * i.
 * Both directions use the same octet and shift.
 */
#include "simlogon/sim/septets.h"

#include <algorithm>

namespace simlogon::sim {

void UnpackSeptets(const uint8_t* packed, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        const size_t bit = i * 7, octet = bit / 8, shift = bit % 8;
        unsigned value = packed[octet] >> shift;
        // At shift 0 or 1 the septet ends within its octet. Septet 7 (octet 6, shift 1) would
        // otherwise read an eighth octet.
        if (shift > 1)
            value |= unsigned(packed[octet + 1]) << (8 - shift);
        out[i] = static_cast<char>(value & 0x7F);
    }
}

void PackSeptets(const char* text, size_t count, uint8_t* out) {
    // The loop ORs bits in, so the octets must start at 0.
    std::fill_n(out, PackedOctets(count), 0);
    for (size_t i = 0; i < count; ++i) {
        const unsigned value = static_cast<unsigned char>(text[i]) & 0x7F;
        const size_t bit = i * 7, octet = bit / 8, shift = bit % 8;
        out[octet] |= static_cast<uint8_t>(value << shift);
        if (shift > 1)
            out[octet + 1] |= static_cast<uint8_t>(value >> (8 - shift));
    }
}

}  // namespace simlogon::sim
