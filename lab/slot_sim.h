// The emulated SIM in the first adapter's reader while the lab runs: the card of a card file,
// written back to the file whenever a command changed it (tries, codes, records), as the
// card in a reader of pcscd saves itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "emulator/sim/smart_card.h"

namespace lab {

class SlotSim : public emulator::SmartCardSlot {
  public:
    // The card of the file; null with the reason.
    static std::unique_ptr<SlotSim> load(const std::string& path, std::string& error);

    std::vector<uint8_t> transmit(std::span<const uint8_t> command) override;

    const std::string& path() const { return path_; }
    const emulator::sim::CardDescription& description() const { return card_->description(); }
    // Whether every change reached the file.
    bool saved() const { return saved_; }

  private:
    SlotSim(std::unique_ptr<emulator::sim::SmartCard> card, std::string path)
        : card_(std::move(card)), path_(std::move(path)) {}

    std::unique_ptr<emulator::sim::SmartCard> card_;
    std::string path_;
    bool saved_ = true;
};

// The lab's own SIM, written to a card file when the person names none: a GSM SIM of the test
// network (MCC 001, MNC 01) whose PIN is 1234.
extern const char* const kLabSimCardFile;

// The PIN the card's owner knows: the card's CHV1 as its digits (the padding cut off); none
// when the card has no PIN.
std::optional<std::string> OwnersPin(const emulator::sim::CardDescription& card);

}  // namespace lab
