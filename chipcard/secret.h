// Overwriting copies of a PIN or PUK where they lie, so that no copy outlives its use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chipcard {

// Fills the bytes with value; the writes are kept even when the bytes are not read again.
inline void Overwrite(void* bytes, size_t length, uint8_t value) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        p[i] = value;
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

}  // namespace chipcard
