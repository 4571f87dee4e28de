// Bytes written as hexadecimal text in the tests (spaces are ignored).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(std::string_view text) {
    Bytes bytes;
    // -1 means that no first digit is waiting; otherwise this holds the upper half of the next
    // byte, so a space may even stand inside a pair.
    int high = -1;
    for (char c : text) {
        if (c == ' ')
            continue;
        // Setting bit 0x20 folds upper case into lower: 'F' (0x46) becomes 'f' and gives 5 + 10 =
        // 15.
        const int value = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

inline std::string HexOf(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes TextBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
