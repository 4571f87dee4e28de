// Little-endian fields of management request inputs and outputs, as the host lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kranman {

// Writes value at the offset, growing the bytes to hold it.
template <typename T>
void putField(std::vector<uint8_t>& b, size_t at, T value) {
    if (b.size() < at + sizeof(T))
        b.resize(at + sizeof(T));
    std::memcpy(b.data() + at, &value, sizeof(T));
}

// The field at the offset; 0 when the bytes end before it.
template <typename T>
T getField(const std::vector<uint8_t>& b, size_t at) {
    T v{};
    if (b.size() >= at + sizeof(T))
        std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

}  // namespace kranman
