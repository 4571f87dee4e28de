#include "lab/internet_checksum.h"

namespace lab {

uint64_t AddWords(std::span<const uint8_t> bytes, uint64_t sum) {
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4)
        sum += uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
               uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
    for (; i + 2 <= bytes.size(); i += 2)
        sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (i < bytes.size())
        sum += uint32_t(bytes[i]) << 8;
    return sum;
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
