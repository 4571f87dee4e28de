// The ISO card of ISO 7816-4, class 00 (and C0): MF 3F00 with the directory 0700 and its
// transparent block files 0701, 0702, ...; a PIN and its unblocking code with counters that
// answer 63 Cx, and 6A 88 when the card has no PIN.
#pragma once

#include "emulator/sim/command_unit.h"
#include "emulator/sim/smart_card.h"

namespace emulator::sim {

class IsoCard : public SmartCard {
  public:
    explicit IsoCard(CardDescription description);

    void reset() override;
    Bytes transmit(std::span<const uint8_t> command) override;
    const CardDescription& description() const override { return card_; }

  private:
    Bytes select(const CommandUnit& c);
    Bytes readBinary(const CommandUnit& c);
    Bytes updateBinary(const CommandUnit& c);
    Bytes verify(const CommandUnit& c);
    Bytes change(const CommandUnit& c);
    Bytes resetRetryCounter(const CommandUnit& c);
    // The current block file, or none; the status word refusing access when not allowed.
    Bytes* currentBlock(uint16_t& refusal);
    Bytes present(SecretCode& code, std::span<const uint8_t> given);

    CardDescription card_;
    uint16_t currentDf_ = 0x3F00;
    size_t currentBlock_ = 0;  // 0: no file selected; else the block number
    bool pinVerified_ = false;
};

}  // namespace emulator::sim
