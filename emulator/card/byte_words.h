// Byte strings as data-register words: the first byte of each pair in the low half.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emulator {

// An odd last byte takes a word of its own with a zero high half.
inline std::vector<uint16_t> bytesToWords(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> words((bytes.size() + 1) / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        words[i / 2] |= static_cast<uint16_t>(bytes[i] << (i % 2 * 8));
    return words;
}

// The first count bytes the words carry.
inline std::vector<uint8_t> wordsToBytes(std::span<const uint16_t> words, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(words[i / 2] >> (i % 2 * 8));
    return bytes;
}

}  // namespace emulator
