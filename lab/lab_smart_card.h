// The card in the first adapter's reader while the lab runs: enough of a GSM SIM for a
// program beside the lab to see a command unit go through the adapter. It knows the
// master file; SELECT of it answers "9F 16" (22 response bytes), GET RESPONSE gives them,
// and every other command is refused as unknown ("6D 00").
#pragma once

#include "emulator/card/smart_card_slot.h"

namespace lab {

class LabSmartCard : public emulator::SmartCardSlot {
  public:
    std::vector<uint8_t> transmit(std::span<const uint8_t> command) override;

  private:
    bool selected_ = false;
};

}  // namespace lab
