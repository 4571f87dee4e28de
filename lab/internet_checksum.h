// The Internet checksum (ones' complement sum of 16-bit words) of IPv4 headers and of TCP and
// UDP over IPv4 and IPv6.
#pragma once

#include <cstdint>
#include <span>

namespace lab {

// The ones' complement sum of the bytes as big-endian words (an odd last byte padded with
// zero), added to sum; not yet folded.
uint64_t AddWords(std::span<const uint8_t> bytes, uint64_t sum = 0);
// The sum folded to 16 bits, not complemented.
uint16_t Fold(uint64_t sum);
// The sum of the pseudo-header of a transport segment of the given length: addresses of 4
// bytes (IPv4) or 16 (IPv6) each.
uint64_t PseudoHeaderSum(std::span<const uint8_t> source, std::span<const uint8_t> destination,
                         uint8_t protocol, uint32_t length);

}  // namespace lab
