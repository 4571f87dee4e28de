/*
 * Builds the card class that fits the description's kind and resets it before handing over
 * ownership, so callers get a freshly powered card.
 */
#include "emulator/sim/smart_card.h"

#include "emulator/sim/gsm_sim.h"
#include "emulator/sim/iso_card.h"

namespace emulator::sim {

std::unique_ptr<SmartCard> makeCard(CardDescription description) {
    std::unique_ptr<SmartCard> card;
    if (description.kind == CardKind::Gsm)
        card = std::make_unique<GsmSim>(std::move(description));
    else
        card = std::make_unique<IsoCard>(std::move(description));
    card->reset();
    return card;
}

}  // namespace emulator::sim
