// Fields of the protocol's messages: big-endian (network order) unless named little-endian.
#pragma once

#include <cstdint>

// Bytes are shifted into place one by one, so neither the host's byte order nor the alignment of p
// matters; p must give two readable bytes here, four in the 32-bit readers.
inline uint16_t GetBe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t GetBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
inline void PutBe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}
inline void PutBe32(uint8_t* p, uint32_t value) {
    PutBe16(p, static_cast<uint16_t>(value >> 16));
    PutBe16(p + 2, static_cast<uint16_t>(value));
}
inline void PutLe32(uint8_t* p, uint32_t value) {
    // The lowest byte goes first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}
