/*
 * Puts a card built from a card file into the reader slot and keeps the file in step with it.
 * Loading accepts only a GSM description; after that each command goes to the card, and a change
 * is saved before the answer is returned. The lab's own card text and the reading of a PIN's
 * digits stand beside it.
 */
#include "lab/slot_sim.h"

#include "emulator/sim/card_file.h"

namespace lab {

// The sms record is one line of the card file spread over adjacent literals: only the last ends in
// a newline, and the others need their leading space to keep the bytes apart.
const char* const kLabSimCardFile =
    "# the lab's SIM: the agent knows it by its IMSI and Ki\n"
    "kind gsm\n"
    "imsi 001010000000136\n"
    "ki 0F1E2D3C4B5A69788796A5B4C3D2E1F0\n"
    "algorithm comp128v1\n"
    "pin 1234 3 3\n"
    "puk 76543210\n"
    "# EF_SMS record 1: the control application's record directory, one block of a stream of\n"
    "# 122 bytes: the card's record 0001 (created 2026-11-02 by \"Lab administrator\", with a\n"
    "# description), the profiles 0101 \"LabNet\" and 0102 \"LabAdHoc\", the WEP key 0201\n"
    "sms 1 01 FF FF FF FF 11 F0 FF F5 FF FF FF FF FF FF FF 7E 4E 01 0A 01"
    " 46 01 00 51 00 32 30 32 36 2D 31 31 2D 30 32 00 4C 61 62 20 61 64 6D 69 6E 69 73 74"
    " 72 61 74 6F 72 00 50 72 6F 66 69 6C 65 73 20 61 6E 64 20 61 20 70 65 72 73 6F 6E 61"
    " 6C 20 6B 65 79 20 66 6F 72 20 74 68 65 20 6C 61 62 27 73 20 6E 65 74 77 6F 72 6B 73"
    " 2E 00 46 01 01 06 00 4C 61 62 4E 65 74 46 02 01 08 00 4C 61 62 41 64 48 6F 63 46 01"
    " 02 06 00 4C 61 62 4B 65 79 54\n";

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
    // A failed save doesn't alter the card's answer; saved_ turns false and stays so, even if a
    // later save succeeds.
    if (card_->takeChanged() && !emulator::sim::saveCardFile(card_->description(), path_))
        saved_ = false;
    return answer;
}

std::optional<std::string> OwnersPin(const emulator::sim::CardDescription& card) {
    if (!card.pin)
        return std::nullopt;
    std::string digits;
    for (uint8_t b : card.pin->value) {
        // Padding follows the digits, so the first padding byte ends the PIN: 5678 and its padding
        // give "5678".
        if (b == emulator::sim::codePadding(card.kind))
            break;
        digits.push_back(static_cast<char>(b));
    }
    return digits;
}

}  // namespace lab
