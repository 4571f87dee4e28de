// The GSM authentication algorithm (A3/A8) a SIM runs on a challenge, through libosmocore.
#pragma once

#include <array>
#include <cstdint>

#include "emulator/sim/card_description.h"

namespace emulator::sim {

struct GsmTriplet {
    std::array<uint8_t, 4> sres{};
    std::array<uint8_t, 8> kc{};
};

GsmTriplet runGsmAlgorithm(GsmAlgorithm algorithm, const std::array<uint8_t, 16>& ki,
                           const std::array<uint8_t, 16>& rand);

}  // namespace emulator::sim
