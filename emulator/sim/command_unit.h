// One command unit as a card receives it: CLA INS P1 P2, then P3 (Lc or Le) and any data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace emulator::sim {

using Bytes = std::vector<uint8_t>;

struct CommandUnit {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    uint8_t p3 = 0;  // 0 also when the unit ends after P2
    bool hasP3 = false;
    std::span<const uint8_t> data;  // the bytes after P3

    // The data bytes a command that carries data must bring: exactly P3 of them.
    bool dataMatchesP3() const { return data.size() == p3; }
    // A command that expects data back carries none.
    bool carriesNoData() const { return data.empty(); }
    // The answer length a command asking for data names: P3, where 0 stands for 256.
    size_t expected() const { return p3 == 0 ? 256 : p3; }
};

// Parses the unit; none when it is shorter than its four header bytes.
inline std::optional<CommandUnit> parseCommandUnit(std::span<const uint8_t> unit) {
    if (unit.size() < 4)
        return std::nullopt;
    CommandUnit c;
    c.cla = unit[0];
    c.ins = unit[1];
    c.p1 = unit[2];
    c.p2 = unit[3];
    if (unit.size() > 4) {
        c.p3 = unit[4];
        c.hasP3 = true;
        c.data = unit.subspan(5);
    }
    return c;
}

// The answer: the data, then SW1 SW2.
inline Bytes answer(uint16_t status, std::span<const uint8_t> data = {}) {
    Bytes out(data.begin(), data.end());
    out.push_back(static_cast<uint8_t>(status >> 8));
    out.push_back(static_cast<uint8_t>(status));
    return out;
}

}  // namespace emulator::sim
