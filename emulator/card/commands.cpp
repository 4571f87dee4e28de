#include "emulator/card/card.h"

namespace emulator {

// First match wins.
const Card::CommandEntry Card::kCommandTable[] = {
    {0xFFFF, kCmdIdentify, &Card::identify},
    {0xF000, kCmdGetShort, &Card::getShort},
    {0xF000, kCmdSetShort, &Card::setShort},
};

void Card::issueCommand(uint16_t word) {
    commands_.push_back(word);
    if (state_ != CardState::Running)
        return;
    output_.clear();
    CardError error = CardError::UnknownCommand;
    for (const CommandEntry& entry : kCommandTable) {
        if ((word & entry.mask) == entry.match) {
            error = (this->*entry.run)(word);
            break;
        }
    }
    input_.clear();
    doneBits_ = kEvDone;
    if (error != CardError::None) {
        output_.clear();
        output_.push(static_cast<uint16_t>(error));
        doneBits_ |= kEvError;
    }
    if (doneCountdown_.start(faults_.completeOnPoll))
        status_ |= doneBits_;
}

CardError Card::identify(uint16_t) {
    if (faults_.identity) {
        output_.push(faults_.identity->length);
        for (const uint16_t word : faults_.identity->words)
            output_.push(word);
        return CardError::None;
    }
    const uint16_t record[] = {2, identity_.model, identity_.major, identity_.minor};
    output_.push(static_cast<uint16_t>(sizeof(record)));
    for (const uint16_t word : record)
        output_.push(word);
    return CardError::None;
}

CardError Card::getShort(uint16_t word) {
    const auto value = attributes_.readShort(word & kCmdIdMask);
    if (!value)
        return CardError::UnknownAttribute;
    output_.push(*value);
    return CardError::None;
}

CardError Card::setShort(uint16_t word) {
    if (input_.empty())
        return CardError::MissingValue;
    return attributes_.writeShort(word & kCmdIdMask, input_.pop()) ? CardError::None
                                                                   : CardError::UnknownAttribute;
}

}  // namespace emulator
