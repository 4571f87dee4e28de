// Building request inputs and reading request outputs byte by byte, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/wire_bytes.h"

namespace test {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes le(T v) {
    Bytes b;
    wire::WriteLeAt<T>(b, 0, v);
    return b;
}
inline Bytes u16(uint16_t v) {
    return le(v);
}
inline Bytes u32(uint32_t v) {
    return le(v);
}
inline Bytes operator+(Bytes x, const Bytes& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}
// The field at i; 0 when the bytes end before it.
inline uint32_t at32(const Bytes& b, size_t i) {
    return wire::ReadLeAt<uint32_t>(b, i);
}
inline uint16_t at16(const Bytes& b, size_t i) {
    return wire::ReadLeAt<uint16_t>(b, i);
}

}  // namespace test
