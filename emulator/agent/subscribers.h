// The subscribers the agent knows, read from the same card files as the emulated SIMs: the IMSI,
// the Ki and the algorithm of each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/sim/card_description.h"

namespace emulator::agent {

struct Subscriber {
    std::string imsi;
    std::array<uint8_t, 16> ki{};
    sim::GsmAlgorithm algorithm = sim::GsmAlgorithm::Comp128v1;
};

// The subscriber a GSM card describes; none for another kind of card.
std::optional<Subscriber> SubscriberOf(const sim::CardDescription& card);
// Each file must describe a GSM SIM; none, with the reason in error, otherwise.
std::optional<std::vector<Subscriber>> LoadSubscribers(const std::vector<std::string>& cardFiles,
                                                       std::string& error);

}  // namespace emulator::agent
