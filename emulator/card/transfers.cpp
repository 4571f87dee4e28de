// Commands with a data phase: acceptance or refusal, the busy spell and its retry, the data words,
// and the answer the firmware gives once they are in.
#include <algorithm>
#include <iterator>

#include "emulator/card/basic_firmware.h"
#include "emulator/card/byte_words.h"
#include "emulator/card/card.h"
#include "emulator/radio/frame_header.h"

namespace emulator {
namespace {

// headerBytes is compared with the byte count in the command word before a transfer is accepted.
// That check lets finishTransfer and repliesTo read the tag at byte 0 and the id at byte 4 without
// length checks of their own.
struct TransferClass {
    uint16_t commandBits;  // the command word's top four bits
    CommandClass kind;
    std::optional<ResponseKind> answer;
    size_t headerBytes;  // the least a command of the class carries
};

constexpr TransferClass kTransferClasses[] = {
    {kCmdGetLong & 0xF000, CommandClass::GetLong, ResponseKind::LongGet, 6},
    {kCmdSetLong, CommandClass::SetLong, ResponseKind::LongSet, 6},
    {kCmdRaw, CommandClass::Raw, std::nullopt, 0},
    {kCmdManagement, CommandClass::Management, ResponseKind::Management, 6},
    // The tag and a whole 802.11 header.
    {kCmdTransmit, CommandClass::Transmit, ResponseKind::TransmitStatus, 4 + kFrameHeaderLength},
};

constexpr uint8_t kTransmitInfoBytes[] = {kDefaultTransmitInfo & 0xFF, kDefaultTransmitInfo >> 8};

// How a command without a plan of its own is treated.
const CommandPlan kUnplanned;

// The top four bits of word must match a row of the table, because the search result is
// dereferenced without a comparison with the end.
const TransferClass& classOf(uint16_t word) {
    return *std::find_if(
        std::begin(kTransferClasses), std::end(kTransferClasses),
        [word](const TransferClass& c) { return (word & 0xF000) == c.commandBits; });
}

// The field that kCmdIdMask selects is the length of the data phase in bytes; 0 means there is no
// data phase.
size_t dataBytes(uint16_t word) {
    return word & kCmdIdMask;
}

// The half at the lower offset is the low one. The cast comes before the shift so that a high half
// of 0x8000 or more is not shifted into the sign bit of an int.
uint32_t readU32(std::span<const uint8_t> bytes, size_t at) {
    return readU16(bytes, at) | static_cast<uint32_t>(readU16(bytes, at + 2)) << 16;
}

}  // namespace

void Card::freeBuffers() {
    status_ |= kEvBufferFree;
    countdowns_.cancel(DeferredEvent::BufferFree);
    notifyInterrupt();
}

void Card::releaseHeld(size_t index) {
    std::vector<Response> answer = std::move(held_.at(index));
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    for (const Response& response : answer)
        responses_.push(response);
    updateLevels();
    notifyInterrupt();
}

CardError Card::acceptTransfer(uint16_t word) {
    const TransferClass& transferClass = classOf(word);
    if (dataBytes(word) < transferClass.headerBytes)
        return CardError::ShortHeader;
    std::optional<uint16_t> txWord;
    if (transferClass.kind == CommandClass::Transmit) {
        if (input_.empty())
            return CardError::MissingValue;
        txWord = input_.pop();
    }
    std::optional<CommandPlan> plan = takePlan(transferClass.kind);
    const CommandPlan& treatment = plan ? *plan : kUnplanned;
    const CardError refusal = treatment.refusal;
    const bool busy = refusal == CardError::BuffersBusy;
    if (refusal != CardError::None && !busy)
        return refusal;
    const uint32_t freeAfterReads = treatment.freeAfterReads;
    transfer_.emplace(Transfer{word, std::move(plan), busy, commandCount_, txWord});
    if (!busy) {
        openDataPhase();
        return CardError::None;
    }
    if (freeAfterReads != 0 && countdowns_.start(DeferredEvent::BufferFree, freeAfterReads))
        status_ |= kEvBufferFree;
    return CardError::BuffersBusy;
}

CardError Card::retry(uint16_t) {
    status_ &= static_cast<uint16_t>(~kEvBufferFree);
    countdowns_.cancel(DeferredEvent::BufferFree);
    if (!transfer_ || !transfer_->waitsForRetry)
        return CardError::NothingWaiting;
    const CardError refusal = transfer_->plan ? transfer_->plan->retryRefusal : CardError::None;
    if (refusal != CardError::None) {
        transfer_.reset();
        return refusal;
    }
    transfer_->waitsForRetry = false;
    transfer_->command = commandCount_;
    openDataPhase();
    return CardError::None;
}

std::optional<CommandPlan> Card::takePlan(CommandClass kind) {
    const auto it = std::find_if(plans_.begin(), plans_.end(), [kind](const CommandPlan& plan) {
        return !plan.only || *plan.only == kind;
    });
    if (it == plans_.end())
        return std::nullopt;
    std::optional<CommandPlan> plan = std::move(*it);
    plans_.erase(it);
    return plan;
}

// The data words get their room at once, filled as they come. A command without data bytes is
// carried out as soon as it is accepted.
void Card::openDataPhase() {
    dataWords_.resize((dataBytes(transfer_->word) + 1) / 2);
    dataTaken_ = 0;
    if (dataWords_.empty())
        finishTransfer();
}

size_t Card::takeDataWords(const uint16_t* words, size_t count) {
    const size_t taken = std::min(count, dataWords_.size() - dataTaken_);
    std::copy_n(words, taken, dataWords_.data() + dataTaken_);
    dataTaken_ += taken;
    if (dataTaken_ == dataWords_.size())
        finishTransfer();
    return taken;
}

void Card::finishTransfer() {
    const Transfer transfer = std::move(*transfer_);
    transfer_.reset();
    const size_t count = dataBytes(transfer.word);
    const std::span<uint8_t> bytes = wordBytes(dataWords_, count);
    if (recording_) {
        const uint8_t padding = count % 2 ? static_cast<uint8_t>(dataWords_.back() >> 8) : 0;
        received_.push_back(
            {transfer.word, {bytes.begin(), bytes.end()}, padding, transfer.txWord});
    }

    const TransferClass& transferClass = classOf(transfer.word);
    const CommandPlan& plan = transfer.plan ? *transfer.plan : kUnplanned;
    const bool transmit = transferClass.kind == CommandClass::Transmit;
    // A transmit's status is the same every time unless a plan gives one: kept once, so a frame
    // sent allocates no replies.
    static const Reply kSent{kResultOk,
                             {std::begin(kTransmitInfoBytes), std::end(kTransmitInfoBytes)}};
    std::vector<Reply> computed;
    const std::span<const Reply> replies =
        plan.reply ? std::span<const Reply>(&*plan.reply, 1)
        : transmit ? std::span<const Reply>(&kSent, 1)
                   : std::span<const Reply>(computed = repliesTo(transferClass.kind, bytes));
    // A transmit whose status reports a failure never reached the air.
    if (transmit && replies.front().result == kResultOk)
        transmitFrame(bytes, *transfer.txWord);
    const auto kind = transferClass.answer;
    if (!kind || plan.delivery == Delivery::Never)
        return;
    const uint32_t tag = plan.tag.value_or(readU32(bytes, 0));
    if (plan.delivery == Delivery::Held) {
        std::vector<Response> answer;
        for (const Reply& reply : replies)
            answer.push_back(Response::of(*kind, tag, reply.result, reply.bytes));
        held_.push_back(std::move(answer));
        return;
    }
    for (const Reply& reply : replies)
        responses_.push(*kind, tag, reply.result, reply.bytes);
    updateLevels();
}

std::vector<Reply> Card::repliesTo(CommandClass kind, std::span<const uint8_t> bytes) {
    switch (kind) {
        case CommandClass::Management: {
            // Leaving a BSS may give the card another station address.
            std::vector<Reply> replies =
                model_->management(readU32(bytes, 0), readU16(bytes, 4), bytes.subspan(6));
            learnStationAddress();
            return replies;
        }
        case CommandClass::GetLong:
            return {model_->getLong(readU16(bytes, 4))};
        case CommandClass::SetLong: {
            const uint16_t id = readU16(bytes, 4);
            const Reply reply = model_->setLong(id, bytes.subspan(6));
            // The address is read back from the model, not copied from the host's bytes, so the
            // card follows what the model actually holds.
            if (id == kLongStationAddress)
                learnStationAddress();
            return {reply};
        }
        case CommandClass::Raw:
            model_->raw(bytes);
            return {};
        case CommandClass::Transmit:
            break;  // answered by finishTransfer
    }
    return {};
}

// A failed reply or one of another length leaves the previous address in place.
void Card::learnStationAddress() {
    const Reply reply = model_->getLong(kLongStationAddress);
    if (reply.result == kResultOk && reply.bytes.size() == stationAddress_.size())
        std::copy(reply.bytes.begin(), reply.bytes.end(), stationAddress_.begin());
}

}  // namespace emulator
