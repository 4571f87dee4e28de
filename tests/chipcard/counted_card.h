// An emulated card in the PC/SC stand-in's one reader, the commands it answers counted.
#pragma once

#include <cstddef>

#include "emulator/sim/smart_card.h"
#include "tests/chipcard/pcsc_standin.h"

namespace test {

// The card and the count must outlive the stand-in's use of them.
inline void PutInStandinReader(emulator::sim::SmartCard& card, size_t& commands) {
    standin::Script& s = standin::reset();
    s.readers = {{"Reader A", true}};
    commands = 0;
    s.card = [&card, &commands](const standin::Bytes& sent) {
        ++commands;
        return card.transmit(sent);
    };
}

}  // namespace test
