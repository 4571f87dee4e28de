// Building request inputs and reading request outputs byte by byte, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;

inline Bytes u16(uint16_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
inline Bytes u32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes operator+(Bytes x, const Bytes& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}
inline uint32_t at32(const Bytes& b, size_t i) {
    return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | uint32_t(b[i + 3]) << 24;
}
inline uint16_t at16(const Bytes& b, size_t i) {
    return uint16_t(b[i] | b[i + 1] << 8);
}

}  // namespace test
