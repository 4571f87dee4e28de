// GSM 03.38 septet packing: 8 septets in 7 octets, the first septet in the low bits of the
// first octet. Septet values are stored and taken as they are, without a character mapping.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simlogon::sim {

// The octets that count septets take.
constexpr size_t PackedOctets(size_t septets) {
    return (septets * 7 + 7) / 8;
}
// The septets that fit in that many octets.
constexpr size_t SeptetsIn(size_t octets) {
    return octets * 8 / 7;
}

// Unpacks count septets of packed (which holds PackedOctets(count) octets) into out.
void UnpackSeptets(const uint8_t* packed, size_t count, char* out);
// Packs count characters (their low 7 bits) into PackedOctets(count) octets of out.
void PackSeptets(const char* text, size_t count, uint8_t* out);

}  // namespace simlogon::sim
