// An emulated smart card: its answer to reset, and command units answered one at a time. It
// fits the adapter's reader slot as well as a PC/SC reader.
#pragma once

#include <memory>
#include <utility>

#include "emulator/card/smart_card_slot.h"
#include "emulator/sim/card_description.h"

namespace emulator::sim {

class SmartCard : public SmartCardSlot {
  public:
    // Powers the card up anew: nothing selected, no code presented.
    virtual void reset() = 0;
    // The lasting state: what a saved card file holds.
    virtual const CardDescription& description() const = 0;
    Bytes answerToReset() const {
        return description().atr.empty() ? defaultAtr(description().kind) : description().atr;
    }
    // Whether the lasting state changed since the last call.
    bool takeChanged() { return std::exchange(changed_, false); }

  protected:
    void changed() { changed_ = true; }

  private:
    bool changed_ = false;
};

// The card of the description's kind, freshly reset.
std::unique_ptr<SmartCard> makeCard(CardDescription description);

}  // namespace emulator::sim
