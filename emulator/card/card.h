// The emulated PC-Card: its six registers, the built-in loader, the firmware start, doze and
// wake, and the commands the running firmware serves.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "emulator/card/attribute_store.h"
#include "emulator/card/command_plan.h"
#include "emulator/card/firmware_image.h"
#include "emulator/card/firmware_model.h"
#include "emulator/card/loader.h"
#include "emulator/card/read_countdown.h"
#include "emulator/card/registers.h"
#include "emulator/card/response_queue.h"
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
    // EV_READY after a wake request appears on the k-th status read after it; 0 and 1: at once.
    uint32_t wakeAfterPolls = 0;
    std::optional<RawIdentity> identity;
    std::optional<uint16_t> signature;
};

enum class CardState {
    Held,      // processor held; the loader serves the host
    Starting,  // released; the firmware has not reported ready yet
    Running,   // the firmware runs; while it is awake and ready it serves commands
    Failed,    // released onto an invalid RAM image; the card stays silent
};

enum class Firmware { Rom, Ram };

// A command with a data phase, as the card received it.
struct ReceivedCommand {
    uint16_t word = 0;
    std::vector<uint8_t> bytes;

    bool operator==(const ReceivedCommand&) const = default;
};

class Card final : public ndis::PortDevice {
  public:
    Card();

    uint16_t readPort(uint32_t offset) override;
    void writePort(uint32_t offset, uint16_t value) override;
    void readPortBuffer(uint32_t offset, uint16_t* words, size_t count) override;
    void writePortBuffer(uint32_t offset, const uint16_t* words, size_t count) override;
    bool interruptLine() const override { return (status() & mask_) != 0; }

    Faults& faults() { return faults_; }
    // Sets status bits from outside a port access and tells the bus.
    void raiseEvents(uint16_t bits);

    std::optional<uint32_t> attribute(uint16_t id) const { return attributes_.value(id); }
    void setAttribute(uint16_t id, uint32_t value) { attributes_.setValue(id, value); }

    // What the firmware answers: a BasicFirmware unless a test puts another model in.
    void setFirmwareModel(std::unique_ptr<FirmwareModel> model) { model_ = std::move(model); }

    // Scripts the next data command (of the plan's class, when it names one).
    void plan(const CommandPlan& plan) { plans_.push_back(plan); }
    // Ends the busy spell of a refused command: EV_BUFFER_FREE.
    void freeBuffers();
    // Answers kept back by Delivery::Held, oldest first; releasing one makes it wait for the host.
    size_t heldAnswers() const { return held_.size(); }
    void releaseHeld(size_t index);
    // A response nobody asked for, well formed or given word by word after any length word.
    void injectResponse(ResponseKind kind, uint32_t tag, uint16_t result,
                        std::span<const uint8_t> reply = {});
    void injectRawResponse(ResponseKind kind, uint16_t length, std::vector<uint16_t> words);

    // Observation.
    uint16_t control() const { return control_; }
    uint16_t status() const { return status_ | levels(); }
    uint16_t interruptMask() const { return mask_; }
    CardState state() const { return state_; }
    // What the processor runs: nothing while held or after a failed start.
    std::optional<Firmware> firmware() const;
    uint64_t statusReads() const { return statusReads_; }
    const std::vector<uint16_t>& controlWrites() const { return controlWrites_; }
    const std::vector<uint16_t>& commands() const { return commands_; }
    const std::vector<ReceivedCommand>& received() const { return received_; }
    const std::vector<Response>& delivered() const { return delivered_; }
    size_t waitingResponses(ResponseKind kind) const { return responses_.waiting(kind); }
    // Control-register writes that put the hint code in the hint field.
    uint32_t hints() const { return hints_; }
    // The firmware runs and the host has let it doze.
    bool dozing() const { return state_ == CardState::Running && !(control_ & kCtlAwake); }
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

    // A data command between its acceptance (or busy refusal) and its last data word.
    struct Transfer {
        uint16_t word;
        CommandPlan plan;
        bool waitsForRetry;
        size_t command;  // commands seen when it was last accepted or refused, its own included
        std::vector<uint16_t> words;
    };

    // Status bits that are levels of the card's state, not latched events.
    uint16_t levels() const;
    bool serving() const { return state_ == CardState::Running && ready_; }
    // A dozing card still hands over a response it holds for the host (one that came late).
    bool serves(uint16_t word) const;

    void writeControl(uint16_t value);
    void writeData(uint16_t word);
    uint16_t readStatus();
    void hold();
    void start();
    void becomeReady();
    void doze();
    void wake();

    void issueCommand(uint16_t word);
    CardError identify(uint16_t word);
    CardError getShort(uint16_t word);
    CardError setShort(uint16_t word);
    CardError readResponse(uint16_t word);
    CardError abort(uint16_t word);
    CardError bufferAck(uint16_t word);
    CardError acceptTransfer(uint16_t word);
    CardError retry(uint16_t word);

    CommandPlan takePlan(CommandClass kind);
    void openDataPhase();
    void takeDataWord(uint16_t word);
    void finishTransfer();
    std::vector<Reply> repliesTo(CommandClass kind, std::span<const uint8_t> bytes);

    Faults faults_;
    AttributeStore attributes_;
    Loader loader_;
    std::unique_ptr<FirmwareModel> model_;

    uint16_t control_ = kCtlHold;
    uint16_t status_ = 0;
    uint16_t mask_ = 0;
    CardState state_ = CardState::Held;
    Firmware source_ = Firmware::Rom;
    FirmwareInfo identity_;

    WordFifo input_;
    WordFifo output_;
    ReadCountdown readyCountdown_;
    ReadCountdown wakeCountdown_;
    ReadCountdown doneCountdown_;
    ReadCountdown bufferCountdown_;
    uint16_t doneBits_ = 0;
    bool ready_ = false;

    std::deque<CommandPlan> plans_;
    std::optional<Transfer> transfer_;
    ResponseQueue responses_;
    std::vector<std::vector<Response>> held_;

    uint64_t statusReads_ = 0;
    uint32_t hints_ = 0;
    std::vector<uint16_t> controlWrites_;
    std::vector<uint16_t> commands_;
    std::vector<ReceivedCommand> received_;
    std::vector<Response> delivered_;
};

}  // namespace emulator
