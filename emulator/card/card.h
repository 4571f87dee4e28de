// The emulated PC-Card: its six registers, the built-in loader, the firmware start and the
// commands the running firmware serves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator/card/attribute_store.h"
#include "emulator/card/firmware_image.h"
#include "emulator/card/loader.h"
#include "emulator/card/read_countdown.h"
#include "emulator/card/registers.h"
#include "emulator/card/word_fifo.h"
#include "platform/ndis/port_device.h"

namespace emulator {

// An identity answer given raw: the length word, then the words that follow it in the FIFO.
struct RawIdentity {
    uint16_t length = 0;
    std::vector<uint16_t> words;
};

// Misbehaviour asked for by tests; read at the moment it applies.
struct Faults {
    // EV_DONE of a command appears on the k-th status read after it; 0 and 1: at once.
    uint32_t completeOnPoll = 0;
    // EV_READY appears on the k-th status read after the start; 0 and 1: at once.
    uint32_t readyAfterPolls = 0;
    bool neverReady = false;
    std::optional<RawIdentity> identity;
    std::optional<uint16_t> signature;
};

enum class CardState {
    Held,      // processor held; the loader serves the host
    Starting,  // released; the firmware has not reported ready yet
    Running,   // ready; commands are served
    Failed,    // released onto an invalid RAM image; the card stays silent
};

enum class Firmware { Rom, Ram };

class Card final : public ndis::PortDevice {
  public:
    Card() = default;

    uint16_t readPort(uint32_t offset) override;
    void writePort(uint32_t offset, uint16_t value) override;
    void readPortBuffer(uint32_t offset, uint16_t* words, size_t count) override;
    void writePortBuffer(uint32_t offset, const uint16_t* words, size_t count) override;
    bool interruptLine() const override { return (status_ & mask_) != 0; }

    Faults& faults() { return faults_; }
    // Sets status bits from outside a port access and tells the bus.
    void raiseEvents(uint16_t bits);

    std::optional<uint32_t> attribute(uint16_t id) const { return attributes_.value(id); }
    void setAttribute(uint16_t id, uint32_t value) { attributes_.setValue(id, value); }

    // Observation.
    uint16_t control() const { return control_; }
    uint16_t status() const { return status_; }
    uint16_t interruptMask() const { return mask_; }
    CardState state() const { return state_; }
    // What the processor runs: nothing while held or after a failed start.
    std::optional<Firmware> firmware() const;
    uint64_t statusReads() const { return statusReads_; }
    const std::vector<uint16_t>& controlWrites() const { return controlWrites_; }
    const std::vector<uint16_t>& commands() const { return commands_; }
    const std::vector<LoaderPoke>& pokes() const { return loader_.pokes(); }
    const std::vector<LoaderBlock>& blocks() const { return loader_.blocks(); }
    std::span<const uint16_t> memory() const { return loader_.memory(); }

  private:
    using CommandHandler = CardError (Card::*)(uint16_t word);
    struct CommandEntry {
        uint16_t mask;
        uint16_t match;
        CommandHandler run;
    };
    static const CommandEntry kCommandTable[];

    void writeControl(uint16_t value);
    void writeData(uint16_t word);
    uint16_t readStatus();
    void hold();
    void start();
    void becomeReady();

    void issueCommand(uint16_t word);
    CardError identify(uint16_t word);
    CardError getShort(uint16_t word);
    CardError setShort(uint16_t word);

    Faults faults_;
    AttributeStore attributes_;
    Loader loader_;

    uint16_t control_ = kCtlHold;
    uint16_t status_ = 0;
    uint16_t mask_ = 0;
    CardState state_ = CardState::Held;
    Firmware source_ = Firmware::Rom;
    FirmwareInfo identity_;

    WordFifo input_;
    WordFifo output_;
    ReadCountdown readyCountdown_;
    ReadCountdown doneCountdown_;
    uint16_t doneBits_ = 0;

    uint64_t statusReads_ = 0;
    std::vector<uint16_t> controlWrites_;
    std::vector<uint16_t> commands_;
};

}  // namespace emulator
