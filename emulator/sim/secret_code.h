// A card's secret code (a PIN, an unblocking code): eight bytes as the card compares them and
// a counter of the false presentations left.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace emulator::sim {

using CodeBytes = std::array<uint8_t, 8>;

struct SecretCode {
    CodeBytes value{};
    int triesLeft = 3;
    int maxTries = 3;

    bool blocked() const { return triesLeft == 0; }

    enum class Outcome { Accepted, Refused, Blocked };

    // Compares a presentation; a right one restores the counter, a false one counts down.
    // A blocked code refuses every presentation without counting.
    Outcome present(std::span<const uint8_t> given) {
        if (blocked())
            return Outcome::Blocked;
        if (given.size() == value.size() && std::equal(given.begin(), given.end(), value.begin())) {
            triesLeft = maxTries;
            return Outcome::Accepted;
        }
        --triesLeft;
        return Outcome::Refused;
    }

    // A new value with a full counter (after a change or an unblock).
    void replace(std::span<const uint8_t> given) {
        std::copy_n(given.begin(), std::min(given.size(), value.size()), value.begin());
        triesLeft = maxTries;
    }
};

}  // namespace emulator::sim
