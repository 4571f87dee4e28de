#include "emulator/card/card.h"

namespace emulator {

// No two rows match one word; the data path's commands come first.
const Card::CommandEntry Card::kCommandTable[] = {
    {0xF000, kCmdTransmit, &Card::acceptTransfer},
    {0xFFFF, kCmdReadResponse + 0x000, &Card::readResponse},
    {0xFFFF, kCmdReadFrame, &Card::readFrame},
    {0xFFFF, kCmdReadInfo, &Card::readInfo},
    {0xFFFF, kCmdIdentify, &Card::identify},
    {0xFFFF, kCmdAbort, &Card::abort},
    {0xFFFF, kCmdBufferAck, &Card::bufferAck},
    {0xF000, kCmdGetShort, &Card::getShort},
    {0xF000, kCmdSetShort, &Card::setShort},
    {0xFFFF, kCmdGetLong, &Card::acceptTransfer},
    {0xF000, kCmdSetLong, &Card::acceptTransfer},
    {0xF000, kCmdRaw, &Card::acceptTransfer},
    {0xF000, kCmdManagement, &Card::acceptTransfer},
    {0xFFFF, kCmdRetry, &Card::retry},
    {0xFFFF, kCmdReadResponse + 0x200, &Card::readResponse},
    {0xFFFF, kCmdReadResponse + 0x300, &Card::readResponse},
    {0xFFFF, kCmdReadResponse + 0x400, &Card::readResponse},
};

bool Card::servesDozing(uint16_t word) const {
    const uint16_t kind = word >> 8 & 0xF;
    const bool readsResponse =
        (word & 0xF0FF) == kCmdReadResponse && (kind == 0 || (kind >= 2 && kind <= 4));
    return state_ == CardState::Running && !failed() && readsResponse &&
           responses_.waiting(static_cast<ResponseKind>(kind)) != 0;
}

void Card::issueCommand(uint16_t word) {
    ++commandCount_;
    if (recording_)
        keep(commands_, word);
    if (!serves(word))
        return;
    output_.clear();
    // A data phase the host left unfinished ends with its next command.
    if (transfer_ && !transfer_->waitsForRetry)
        transfer_.reset();
    if (faults_.fatalOnCommand == word) {
        status_ |= kEvFatal;
        return;
    }
    CardError error = CardError::UnknownCommand;
    if (faults_.refuseCommand && faults_.refuseCommand->word == word) {
        error = faults_.refuseCommand->error;
        faults_.refuseCommand.reset();
    } else {
        for (const CommandEntry& entry : kCommandTable) {
            if ((word & entry.mask) == entry.match) {
                error = (this->*entry.run)(word);
                break;
            }
        }
    }
    input_.clear();
    doneBits_ = kEvDone;
    if (error != CardError::None) {
        output_.clear();
        output_.push(static_cast<uint16_t>(error));
        doneBits_ |= kEvError;
    }
    if (countdowns_.start(DeferredEvent::Done, faults_.completeOnPoll))
        status_ |= doneBits_;
}

CardError Card::identify(uint16_t) {
    if (faults_.identity) {
        output_.push(faults_.identity->length);
        for (const uint16_t word : faults_.identity->words)
            output_.push(word);
        return CardError::None;
    }
    // Each identify uses up one failed start and reports 0 instead of 2 in the first word. A
    // scripted identity returns earlier and uses up none.
    const bool broken = faults_.failedStarts != 0;
    if (broken)
        --faults_.failedStarts;
    const uint16_t record[] = {uint16_t(broken ? 0 : 2), identity_.model, identity_.major,
                               identity_.minor};
    // The length word counts bytes: four words give 8.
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

// The three commands that take what waits for the host; the status levels follow.
CardError Card::readResponse(uint16_t word) {
    if (!responses_.takeInto(static_cast<ResponseKind>(word >> 8 & 0xF), output_,
                             recording_ ? &delivered_ : nullptr))
        return CardError::NothingWaiting;
    updateLevels();
    return CardError::None;
}

CardError Card::readFrame(uint16_t) {
    if (!frames_.popInto(output_))
        return CardError::NothingWaiting;
    updateLevels();
    return CardError::None;
}

CardError Card::readInfo(uint16_t) {
    if (!infoEvents_.popInto(output_))
        return CardError::NothingWaiting;
    updateLevels();
    return CardError::None;
}

// Cancels the command whose completion has not shown yet. A data phase it opened has ended with
// this command already; a busy refusal it gave is withdrawn here.
CardError Card::abort(uint16_t) {
    if (countdowns_.armed(DeferredEvent::Done)) {
        countdowns_.cancel(DeferredEvent::Done);
        const uint64_t awaited = commandCount_ - 1;
        if (transfer_ && transfer_->command == awaited)
            transfer_.reset();
    }
    return CardError::None;
}

// The buffer-free event had nobody waiting: a command refused for busy buffers is forgotten.
CardError Card::bufferAck(uint16_t) {
    status_ &= static_cast<uint16_t>(~kEvBufferFree);
    countdowns_.cancel(DeferredEvent::BufferFree);
    transfer_.reset();
    return CardError::None;
}

}  // namespace emulator
