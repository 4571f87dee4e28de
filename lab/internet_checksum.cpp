#include "lab/internet_checksum.h"

#include <bit>
#include <cstring>

namespace lab {
namespace {

uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

// The words are summed in the host's byte order, sixteen bytes at a time, as 32-bit halves in
// four 64-bit sums, each of which takes one half per 16 bytes and so overflows only past
// 64 GB; the ones' complement sum is the same in either byte order once its bytes are swapped.
uint64_t AddWords(std::span<const uint8_t> bytes, uint64_t sum) {
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    uint64_t a = 0, b = 0, c = 0, d = 0;
    for (; left >= 16; at += 16, left -= 16) {
        const uint64_t first = Load64(at), second = Load64(at + 8);
        a += first & 0xFFFFFFFF;
        b += first >> 32;
        c += second & 0xFFFFFFFF;
        d += second >> 32;
    }
    if (left >= 8) {
        const uint64_t word = Load64(at);
        a += word & 0xFFFFFFFF;
        b += word >> 32;
        at += 8;
        left -= 8;
    }
    // The last bytes, an odd one with a zero after it.
    uint64_t tail = 0;
    if (left != 0)
        std::memcpy(&tail, at, left);
    uint16_t folded = Fold(a + b + c + d + (tail & 0xFFFFFFFF) + (tail >> 32));
    if constexpr (std::endian::native == std::endian::little)
        folded = static_cast<uint16_t>(folded << 8 | folded >> 8);
    return sum + folded;
}

uint16_t Fold(uint64_t sum) {
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

uint64_t PseudoHeaderSum(std::span<const uint8_t> source, std::span<const uint8_t> destination,
                         uint8_t protocol, uint32_t length) {
    return AddWords(destination, AddWords(source)) + protocol + (length >> 16) + (length & 0xFFFF);
}

}  // namespace lab
