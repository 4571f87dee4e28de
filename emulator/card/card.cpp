#include "emulator/card/card.h"

namespace emulator {
namespace {

constexpr FirmwareInfo kRomFirmware{0x0362, 1, 0};

}  // namespace

uint16_t Card::readPort(uint32_t offset) {
    switch (offset) {
        case kRegControl:
            return control_;
        case kRegData:
            return output_.pop();
        case kRegStatus:
            return readStatus();
        case kRegIntMask:
            return mask_;
        case kRegSignature:
            return faults_.signature.value_or(kCardSignature);
        default:
            return 0;
    }
}

void Card::writePort(uint32_t offset, uint16_t value) {
    switch (offset) {
        case kRegControl:
            writeControl(value);
            break;
        case kRegCommand:
            if (state_ == CardState::Held) {
                loader_.latchCommand(value);
            } else {
                issueCommand(value);
            }
            break;
        case kRegData:
            writeData(value);
            break;
        case kRegStatus:
            status_ &= static_cast<uint16_t>(~value);
            break;
        case kRegIntMask:
            mask_ = value;
            break;
        default:
            break;
    }
}

void Card::readPortBuffer(uint32_t offset, uint16_t* words, size_t count) {
    if (offset != kRegData) {
        PortDevice::readPortBuffer(offset, words, count);
        return;
    }
    output_.pop(words, count);
}

void Card::writePortBuffer(uint32_t offset, const uint16_t* words, size_t count) {
    if (offset != kRegData) {
        PortDevice::writePortBuffer(offset, words, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        writeData(words[i]);
}

void Card::raiseEvents(uint16_t bits) {
    status_ |= bits;
    notifyInterrupt();
}

std::optional<Firmware> Card::firmware() const {
    if (state_ == CardState::Starting || state_ == CardState::Running)
        return source_;
    return std::nullopt;
}

void Card::writeControl(uint16_t value) {
    controlWrites_.push_back(value);
    const bool wasHeld = state_ == CardState::Held;
    control_ = value;
    if (!(value & kCtlHold)) {
        if (wasHeld)
            start();
        return;
    }
    if (!wasHeld)
        hold();
    if (value & kCtlResetPulse)
        loader_.reset();
    switch (value & kCtlLoaderOp) {
        case kLoaderPoke:
            loader_.poke();
            break;
        case kLoaderBlock:
            loader_.beginBlock();
            break;
        default:
            break;
    }
}

void Card::writeData(uint16_t word) {
    if (state_ != CardState::Held) {
        input_.push(word);
    } else if (loader_.writeData(word)) {
        status_ |= kEvBlockDone;
    }
}

uint16_t Card::readStatus() {
    ++statusReads_;
    if (readyCountdown_.tick())
        becomeReady();
    if (doneCountdown_.tick())
        status_ |= doneBits_;
    return status_;
}

void Card::hold() {
    state_ = CardState::Held;
    readyCountdown_.cancel();
    doneCountdown_.cancel();
    input_.clear();
    output_.clear();
    status_ &= static_cast<uint16_t>(~kEvReady);
}

void Card::start() {
    loader_.endBlock();
    source_ = loader_.bootsFromRam() ? Firmware::Ram : Firmware::Rom;
    if (source_ == Firmware::Rom) {
        identity_ = kRomFirmware;
    } else if (const auto image = parseFirmwareImage(loader_.loadedImage())) {
        identity_ = *image;
    } else {
        state_ = CardState::Failed;
        return;
    }
    state_ = CardState::Starting;
    if (!faults_.neverReady && readyCountdown_.start(faults_.readyAfterPolls))
        becomeReady();
}

void Card::becomeReady() {
    state_ = CardState::Running;
    status_ |= kEvReady;
}

}  // namespace emulator
