// Byte strings as data-register words: the first byte of each pair in the low half.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace emulator {

// On a little-endian host a word's low half is its first byte in memory.
static_assert(std::endian::native == std::endian::little);

// The head words, then the bytes as words, into words (its storage is reused; Words storage fills
// no word before it is written). An odd last byte takes a word of its own with a zero high half.
template <typename Storage>
void headAndBytesToWords(std::initializer_list<uint16_t> head, std::span<const uint8_t> bytes,
                         Storage& words) {
    const size_t total = head.size() + (bytes.size() + 1) / 2;
    words.resize(total);
    // Word by word: a few words, not worth a library call.
    size_t at = 0;
    for (const uint16_t word : head)
        words[at++] = word;
    if (bytes.size() % 2)
        words.back() = 0;
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(words.data() + head.size()));
}

inline std::vector<uint16_t> bytesToWords(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> words;
    headAndBytesToWords({}, bytes, words);
    return words;
}

// The first count bytes the words carry, in place; the words hold at least that many.
inline std::span<uint8_t> wordBytes(std::span<uint16_t> words, size_t count) {
    return {reinterpret_cast<uint8_t*>(words.data()), count};
}

// The little-endian 16-bit field at the offset; the caller has checked it lies inside.
inline uint16_t readU16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace emulator
