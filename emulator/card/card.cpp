#include "emulator/card/card.h"

#include "emulator/card/station_firmware.h"

namespace emulator {
namespace {

constexpr FirmwareInfo kRomFirmware{0x0362, 1, 0};

}  // namespace

// The model receives this card while the members declared after model_ are not yet constructed, so
// its constructor must not use them.
Card::Card() : model_(std::make_unique<StationFirmware>(*this)) {
    learnStationAddress();
}

Card::~Card() {
    if (medium_)
        medium_->detach(*this);
}

bool Card::attachMedium(Medium& medium, uint8_t channel) {
    if (!medium.attach(*this, channel))
        return false;
    medium.setReception(*this, promiscuous_ ? Reception::Everything : Reception::Addressed);
    medium_ = &medium;
    air_ = &medium;
    return true;
}

void Card::setPromiscuous(bool on) {
    promiscuous_ = on;
    if (medium_)
        medium_->setReception(*this, on ? Reception::Everything : Reception::Addressed);
}

bool Card::tune(uint8_t channel) {
    return medium_ && medium_->retune(*this, channel);
}

std::optional<uint8_t> Card::channel() const {
    return medium_ ? medium_->channelOf(*this) : std::nullopt;
}

void Card::setFirmwareModel(std::unique_ptr<FirmwareModel> model) {
    model_ = std::move(model);
    learnStationAddress();
}

constinit const Card::Window Card::kWindow = [] {
    Window window;
    for (uint32_t offset = 0; offset < kWindowBytes; ++offset)
        window.put<&Card::readNothing, &Card::ignore>(offset);
    window.put<&Card::control, &Card::writeControl>(kRegControl);
    window.put<&Card::readNothing, &Card::writeCommand>(kRegCommand);
    window.put<&Card::readData, &Card::writeData>(kRegData);
    window.put<&Card::readStatus, &Card::acknowledge>(kRegStatus);
    window.put<&Card::interruptMask, &Card::writeMask>(kRegIntMask);
    window.put<&Card::signature, &Card::ignore>(kRegSignature);
    return window;
}();

uint16_t Card::readPort(uint32_t offset) {
    return offset < kWindowBytes ? kWindow.reads[offset](*this) : 0;
}

void Card::writePort(uint32_t offset, uint16_t value) {
    if (offset < kWindowBytes)
        kWindow.writes[offset](*this, value);
}

void Card::writeCommand(uint16_t word) {
    if (state_ == CardState::Held)
        loader_.latchCommand(word);
    else
        issueCommand(word);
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
    // The words an open data phase expects cross in one copy; any beyond it, one by one.
    if (inDataPhase()) {
        const size_t taken = takeDataWords(words, count);
        words += taken;
        count -= taken;
    }
    for (; count != 0; ++words, --count)
        writeData(*words);
}

void Card::raiseEvents(uint16_t bits) {
    status_ |= bits;
    notifyInterrupt();
}

void Card::injectResponse(ResponseKind kind, uint32_t tag, uint16_t result,
                          std::span<const uint8_t> reply) {
    responses_.push(kind, tag, result, reply);
    updateLevels();
    notifyInterrupt();
}

void Card::injectRawResponse(ResponseKind kind, uint16_t length, std::vector<uint16_t> words) {
    responses_.push({kind, length, std::move(words)});
    updateLevels();
    notifyInterrupt();
}

std::optional<Firmware> Card::firmware() const {
    if (state_ == CardState::Starting || state_ == CardState::Running)
        return source_;
    return std::nullopt;
}

void Card::updateLevels() {
    levels_ = (ready_ ? kEvReady : 0) | responses_.statusBits() |
              (frames_.size() != 0 ? kEvReceive : 0) | (infoEvents_.size() != 0 ? kEvInfo : 0);
}

void Card::writeControl(uint16_t value) {
    if ((value & kCtlHintMask) == kHintCode)
        ++hints_;
    const uint16_t before = control_;
    control_ = value;
    if ((value & kCtlHold) || state_ == CardState::Held) [[unlikely]] {
        holdOrRelease(value);
    } else if (value & ~before & kCtlAwake) {
        wake();
    } else if (before & ~value & kCtlAwake) {
        doze();
    }
    // Last, so that the paths before save no registers for it.
    if (recording_)
        keep(controlWrites_, value);
}

void Card::holdOrRelease(uint16_t value) {
    const bool wasHeld = state_ == CardState::Held;
    if (!(value & kCtlHold)) {
        start();
        return;
    }
    if (!wasHeld)
        hold();
    // A reset pulse clears the loader and every latched event (a failure included).
    if (value & kCtlResetPulse) {
        loader_.reset();
        status_ = 0;
    }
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
    if (state_ == CardState::Held) {
        if (loader_.writeData(word))
            status_ |= kEvBlockDone;
    } else if (inDataPhase()) {
        takeDataWords(&word, 1);
    } else {
        // Words outside a data phase wait here for a later command, as a transmit's control word
        // does.
        input_.push(word);
    }
}

void Card::countDown() {
    const uint8_t due = countdowns_.tick();
    if (due & ReadCountdowns::bit(DeferredEvent::Ready))
        becomeReady();
    if (due & ReadCountdowns::bit(DeferredEvent::Wake))
        setReady(true);
    if (due & ReadCountdowns::bit(DeferredEvent::Done))
        status_ |= doneBits_;
    if (due & ReadCountdowns::bit(DeferredEvent::BufferFree))
        status_ |= kEvBufferFree;
    updateLevels();
}

// The processor stops: whatever the firmware held for the host is gone.
void Card::hold() {
    state_ = CardState::Held;
    ready_ = false;
    countdowns_.cancelAll();
    input_.clear();
    output_.clear();
    transfer_.reset();
    responses_.clear();
    held_.clear();
    frames_.clear();
    infoEvents_.clear();
    updateLevels();
}

// The firmware starts afresh: a failure of the last run is gone.
void Card::start() {
    status_ &= static_cast<uint16_t>(~kEvFatal);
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
    if (!faults_.neverReady && countdowns_.start(DeferredEvent::Ready, faults_.readyAfterPolls))
        becomeReady();
}

void Card::becomeReady() {
    state_ = CardState::Running;
    setReady(control_ & kCtlAwake);
}

void Card::doze() {
    countdowns_.cancel(DeferredEvent::Wake);
    setReady(false);
}

void Card::wake() {
    if (state_ == CardState::Running &&
        countdowns_.start(DeferredEvent::Wake, faults_.wakeAfterPolls))
        setReady(true);
}

}  // namespace emulator
