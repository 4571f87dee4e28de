#include "lab/slot_sim.h"

#include "emulator/sim/card_file.h"

namespace lab {

const char* const kLabSimCardFile =
    "# the lab's SIM: the agent knows it by its IMSI and Ki\n"
    "kind gsm\n"
    "imsi 001010000000136\n"
    "ki 0F1E2D3C4B5A69788796A5B4C3D2E1F0\n"
    "algorithm comp128v1\n"
    "pin 1234 3 3\n"
    "puk 76543210\n";

std::unique_ptr<SlotSim> SlotSim::load(const std::string& path, std::string& error) {
    auto description = emulator::sim::loadCardFile(path, error);
    if (!description) {
        error = "the card file " + error;  // the reason names the file
        return nullptr;
    }
    if (description->kind != emulator::sim::CardKind::Gsm) {
        error = "the card file " + path + " describes no GSM SIM";
        return nullptr;
    }
    return std::unique_ptr<SlotSim>(
        new SlotSim(emulator::sim::makeCard(std::move(*description)), path));
}

std::vector<uint8_t> SlotSim::transmit(std::span<const uint8_t> command) {
    std::vector<uint8_t> answer = card_->transmit(command);
    if (card_->takeChanged() && !emulator::sim::saveCardFile(card_->description(), path_))
        saved_ = false;
    return answer;
}

std::optional<std::string> OwnersPin(const emulator::sim::CardDescription& card) {
    if (!card.pin)
        return std::nullopt;
    std::string digits;
    for (uint8_t b : card.pin->value) {
        if (b == emulator::sim::codePadding(card.kind))
            break;
        digits.push_back(static_cast<char>(b));
    }
    return digits;
}

}  // namespace lab
