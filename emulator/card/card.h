// The emulated PC-Card: its six registers, the built-in loader, the firmware start, doze and
// wake, the commands the running firmware serves, and its radio: frames it transmits into the air,
// frames and information events it holds for the host.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "emulator/card/attribute_store.h"
#include "emulator/card/command_plan.h"
#include "emulator/card/firmware_image.h"
#include "emulator/card/firmware_model.h"
#include "emulator/card/loader.h"
#include "emulator/card/read_countdown.h"
#include "emulator/card/record_ring.h"
#include "emulator/card/registers.h"
#include "emulator/card/response_queue.h"
#include "emulator/card/smart_card_slot.h"
#include "emulator/card/word_fifo.h"
#include "emulator/radio/air.h"
#include "emulator/radio/frame_header.h"
#include "emulator/radio/medium.h"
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
    // The next this many identity records read 0 in word 0, as a firmware that came up
    // broken answers: each start of the host that reads one fails.
    uint32_t failedStarts = 0;
    std::optional<uint16_t> signature;
    // The next command with this word is refused with this error, whatever the command
    // would have done (once).
    struct Refusal {
        uint16_t word;
        CardError error;
    };
    std::optional<Refusal> refuseCommand;
    // The card fails (EV_FATAL) when it is given a command with this word.
    std::optional<uint16_t> fatalOnCommand;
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
    // The high half of the last word when the data has an odd length: 0 after a command header,
    // 0x01 at the end of a data frame.
    uint8_t padding = 0;
    // A transmit's control word, written to the data register before the command.
    std::optional<uint16_t> txWord = std::nullopt;

    bool operator==(const ReceivedCommand&) const = default;
};

// A frame the card sent: the request's tag, its control word and the 802.11 frame as it went out
// (data type bits set).
struct TransmittedFrame {
    uint32_t tag = 0;
    uint16_t txWord = 0;
    std::vector<uint8_t> frame;

    bool operator==(const TransmittedFrame&) const = default;
};

using MacAddress = std::array<uint8_t, 6>;

// The status of a transmit the card answers itself: sent at once at 11 Mbit/s (rate index 3), one
// attempt.
constexpr uint16_t kDefaultTransmitInfo = transmitInfo(3, 1);
// Frames and information events the card holds for the host at most; more are dropped and counted.
constexpr size_t kWaitingFrames = 32;
constexpr size_t kWaitingInfoEvents = 32;
// The information event that carries a firmware log record.
constexpr uint16_t kInfoLogRecord = 8;

class Card final : public ndis::PortDevice, public AirEndpoint {
  public:
    Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
    // Detaches from the medium given to attachMedium.
    ~Card() override;

    uint16_t readPort(uint32_t offset) override;
    void writePort(uint32_t offset, uint16_t value) override;
    ndis::PortRegisters registers() const override {
        return {kWindow.reads.data(), kWindow.writes.data(), kWindowBytes};
    }
    void readPortBuffer(uint32_t offset, uint16_t* words, size_t count) override;
    void writePortBuffer(uint32_t offset, const uint16_t* words, size_t count) override;
    bool interruptLine() const override { return (status() & mask_) != 0; }

    Faults& faults() { return faults_; }
    // Sets status bits from outside a port access and tells the bus.
    void raiseEvents(uint16_t bits);

    std::optional<uint32_t> attribute(uint16_t id) const { return attributes_.value(id); }
    void setAttribute(uint16_t id, uint32_t value) { attributes_.setValue(id, value); }

    // What the firmware answers: a StationFirmware unless a test puts another model in. The card
    // takes its station address (long attribute 0x404) from the model.
    void setFirmwareModel(std::unique_ptr<FirmwareModel> model);

    // The air the card transmits into; none: frames sent are only recorded.
    void attachAir(Air* air) { air_ = air; }
    // Attaches the card to the medium on channel and transmits into it; the firmware hears the
    // medium's management frames. The medium must outlive the card. False when the medium refuses
    // the attachment.
    bool attachMedium(Medium& medium, uint8_t channel);
    Medium* medium() const { return medium_; }
    // Moves the card to another channel of its medium; false without a medium or for a channel
    // outside 1-14.
    bool tune(uint8_t channel);
    std::optional<uint8_t> channel() const;
    // A frame from the air. While running, the card keeps a data frame addressed to its station
    // address or to a group, and, once a BSS is set, only one of that BSS; promiscuous, it keeps
    // every frame. The receive information word the host reads is the signal.
    // Management frames go to the firmware model; a retried frame heard before is dropped.
    void hear(std::span<const uint8_t> frame, uint16_t signal) override;
    bool owns(const MacAddress& address) const override {
        return sameMac(address.data(), stationAddress_.data());
    }
    void beaconDue() override;
    // A frame the firmware sends itself (management), stamped with the card's next sequence
    // number.
    void sendOnAir(std::span<uint8_t> frame);
    // The BSS whose frames the card keeps; none: frames of any BSS.
    void setBssid(std::optional<MacAddress> bssid) { bssid_ = bssid; }
    const std::optional<MacAddress>& bssid() const { return bssid_; }
    // Promiscuous, the card hears every frame of its channel from the medium, not only its own.
    void setPromiscuous(bool on);
    // A received frame given as the host reads it: the length word, then the words that follow it.
    void injectRawFrame(uint16_t length, std::vector<uint16_t> words);

    // An information event: the u32 at offset 0, the type at 4, the type's fields from 6.
    void raiseInfoEvent(uint16_t type, std::span<const uint8_t> fields, uint32_t dword = 0);
    // A firmware log record: the code word, then the text one character a word.
    void raiseLogRecord(uint16_t code, std::string_view text);
    void injectRawInfoEvent(uint16_t length, std::vector<uint16_t> words);

    // The card in the adapter's reader; it must outlive the card or be replaced first. nullptr:
    // the reader is empty.
    void setSmartCard(SmartCardSlot* slot) { smartCard_ = slot; }
    SmartCardSlot* smartCard() const { return smartCard_; }

    // Whether the card keeps the records below of command words, control writes, received
    // commands, delivered responses and transmitted frames; on by default, off for long runs.
    void setRecording(bool on) { recording_ = on; }

    // Scripts the next data command (of the plan's class, when it names one).
    void plan(const CommandPlan& plan) { plans_.push_back(plan); }
    // Forgets the plans not used yet.
    void clearPlans() { plans_.clear(); }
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
    uint16_t status() const { return status_ | levels_; }
    uint16_t interruptMask() const { return mask_; }
    CardState state() const { return state_; }
    // What the processor runs: nothing while held or after a failed start.
    std::optional<Firmware> firmware() const;
    uint64_t statusReads() const { return statusReads_; }
    const std::vector<uint16_t>& controlWrites() const { return controlWrites_; }
    const std::vector<uint16_t>& commands() const { return commands_; }
    const std::vector<ReceivedCommand>& received() const { return received_; }
    const std::vector<Response>& delivered() const { return delivered_; }
    const std::vector<TransmittedFrame>& transmitted() const { return transmitted_; }
    size_t waitingResponses(ResponseKind kind) const { return responses_.waiting(kind); }
    size_t waitingFrames() const { return frames_.size(); }
    size_t waitingInfoEvents() const { return infoEvents_.size(); }
    // Frames and events dropped because the host let too many wait.
    uint64_t droppedFrames() const { return frames_.overflows(); }
    uint64_t droppedInfoEvents() const { return infoEvents_.overflows(); }
    const MacAddress& stationAddress() const { return stationAddress_; }
    // Control-register writes that put the hint code in the hint field.
    uint32_t hints() const { return hints_; }
    // The firmware runs and the host has let it doze.
    bool dozing() const { return state_ == CardState::Running && !(control_ & kCtlAwake); }
    const std::vector<LoaderPoke>& pokes() const { return loader_.pokes(); }
    const std::vector<LoaderBlock>& blocks() const { return loader_.blocks(); }
    std::span<const uint16_t> memory() const { return loader_.memory(); }

  private:
    // The window's registers by offset: a handler each way per register, calling the members
    // below.
    struct Window {
        std::array<ndis::PortRead, kWindowBytes> reads;
        std::array<ndis::PortWrite, kWindowBytes> writes;
        template <auto Read, auto Write>
        constexpr void put(uint32_t offset) {
            reads[offset] = [](ndis::PortDevice& device) -> uint16_t {
                return (static_cast<Card&>(device).*Read)();
            };
            writes[offset] = [](ndis::PortDevice& device, uint16_t value) {
                (static_cast<Card&>(device).*Write)(value);
            };
        }
    };
    static const Window kWindow;
    uint16_t readNothing() const { return 0; }
    void ignore(uint16_t) {}
    uint16_t readData() { return output_.pop(); }
    uint16_t signature() const { return faults_.signature.value_or(kCardSignature); }
    void writeCommand(uint16_t word);
    void acknowledge(uint16_t events) { status_ &= static_cast<uint16_t>(~events); }
    void writeMask(uint16_t mask) { mask_ = mask; }

    // Appends a word to one of the records; apart, so that the paths of a card that does not
    // record save no registers.
    [[gnu::noinline]] static void keep(std::vector<uint16_t>& record, uint16_t word) {
        record.push_back(word);
    }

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
        std::optional<CommandPlan> plan;  // none: the card's own treatment
        bool waitsForRetry;
        uint64_t command;  // commands seen when it was last accepted or refused, its own included
        std::optional<uint16_t> txWord;
    };

    // Status bits that are levels of the card's state, not latched events, kept in levels_:
    // every change of readiness, of the responses, frames or events waiting updates them.
    void updateLevels();
    void setReady(bool ready) {
        ready_ = ready;
        levels_ = static_cast<uint16_t>((levels_ & ~kEvReady) | (ready ? kEvReady : 0));
    }
    // A card that failed (EV_FATAL) serves nothing until the next reset pulse clears it.
    bool failed() const { return (status_ & kEvFatal) == kEvFatal; }
    bool serving() const { return state_ == CardState::Running && ready_ && !failed(); }
    // A dozing card still hands over a response it holds for the host (one that came late).
    bool serves(uint16_t word) const { return serving() || servesDozing(word); }
    bool servesDozing(uint16_t word) const;

    void writeControl(uint16_t value);
    // A control write to a held card or one that holds it: the release, the hold, a reset pulse
    // and the loader's operations.
    [[gnu::noinline]] void holdOrRelease(uint16_t value);
    void writeData(uint16_t word);
    uint16_t readStatus() {
        ++statusReads_;
        if (countdowns_.anyArmed()) [[unlikely]]
            countDown();
        return status();
    }
    // The events that become due on this status read.
    void countDown();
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
    CardError readFrame(uint16_t word);
    CardError readInfo(uint16_t word);
    CardError abort(uint16_t word);
    CardError bufferAck(uint16_t word);
    CardError acceptTransfer(uint16_t word);
    CardError retry(uint16_t word);

    std::optional<CommandPlan> takePlan(CommandClass kind);
    bool inDataPhase() const { return transfer_ && !transfer_->waitsForRetry; }
    void openDataPhase();
    // Takes the words the open data phase still expects; the number taken.
    size_t takeDataWords(const uint16_t* words, size_t count);
    void finishTransfer();
    std::vector<Reply> repliesTo(CommandClass kind, std::span<const uint8_t> bytes);
    void learnStationAddress();

    // Sends the frame after the tag in a transmit's bytes as a data frame.
    void transmitFrame(std::span<uint8_t> bytes, uint16_t txWord);
    bool keeps(std::span<const uint8_t> frame) const;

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
    ReadCountdowns countdowns_;
    uint16_t doneBits_ = 0;
    bool ready_ = false;
    uint16_t levels_ = 0;

    std::deque<CommandPlan> plans_;
    std::optional<Transfer> transfer_;
    Words dataWords_;       // of the open data phase, then of the last one
    size_t dataTaken_ = 0;  // of them written
    ResponseQueue responses_;
    std::vector<std::vector<Response>> held_;

    Air* air_ = nullptr;
    Medium* medium_ = nullptr;
    SmartCardSlot* smartCard_ = nullptr;
    bool transmitting_ = false;  // inside a port access that sends into the air
    SequenceCounter sequence_;
    DuplicateFilter duplicates_;
    MacAddress stationAddress_{};
    std::optional<MacAddress> bssid_;
    bool promiscuous_ = false;
    RecordRing frames_{kWaitingFrames};
    RecordRing infoEvents_{kWaitingInfoEvents};

    uint64_t statusReads_ = 0;
    uint32_t hints_ = 0;
    std::vector<uint16_t> controlWrites_;
    std::vector<uint16_t> commands_;
    uint64_t commandCount_ = 0;  // command words written, recorded or not
    std::vector<ReceivedCommand> received_;
    std::vector<Response> delivered_;
    std::vector<TransmittedFrame> transmitted_;
    bool recording_ = true;
};

}  // namespace emulator
