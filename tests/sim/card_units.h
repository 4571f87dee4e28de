// Command units and answers written as hexadecimal text, for tests of the emulated cards.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/sim/smart_card.h"

namespace emulator::sim::test {

inline Bytes unhex(std::string_view text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string hexOf(std::span<const uint8_t> bytes) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof(two), i ? " %02X" : "%02X", bytes[i]);
        out += two;
    }
    return out;
}

// The card's answer to the unit, as text.
inline std::string send(SmartCard& card, std::string_view unit) {
    return hexOf(card.transmit(unhex(unit)));
}

// The status word of the card's answer, as text.
inline std::string statusOf(SmartCard& card, std::string_view unit) {
    const Bytes a = card.transmit(unhex(unit));
    return hexOf(std::span(a).last(2));
}

}  // namespace emulator::sim::test
