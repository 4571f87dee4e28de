// Little-endian fields on the wire the driver speaks: the card's records, the management
// requests' inputs and outputs, the device channel. One set of readers and writers for the
// driver and every component that talks to it (the emulator keeps its own: it plays the
// other side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace wire {

// An unsigned field of 1, 2, 4 or 8 bytes, least significant byte first.
template <typename T>
constexpr T ReadLe(const uint8_t* p) {
    static_assert(std::is_unsigned_v<T> && sizeof(T) <= 8);
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | static_cast<T>(p[i]) << (8 * i));
    return value;
}

template <typename T>
constexpr void WriteLe(uint8_t* p, T value) {
    static_assert(std::is_unsigned_v<T> && sizeof(T) <= 8);
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The field at the offset; 0 when the bytes end before it.
template <typename T>
constexpr T ReadLeAt(std::span<const uint8_t> bytes, size_t at) {
    if (bytes.size() < sizeof(T) || at > bytes.size() - sizeof(T))
        return 0;
    return ReadLe<T>(bytes.data() + at);
}

// Writes the field at the offset of a byte vector, growing it to hold the field.
template <typename T, typename Bytes>
void WriteLeAt(Bytes& bytes, size_t at, T value) {
    if (bytes.size() < at + sizeof(T))
        bytes.resize(at + sizeof(T));
    WriteLe<T>(bytes.data() + at, value);
}

}  // namespace wire
