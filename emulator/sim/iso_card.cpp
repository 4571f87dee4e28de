/*
 * Answers ISO command units for a card with one directory of block files. transmit() checks the
 * class and dispatches, while the handlers check lengths themselves, because some commands are
 * also valid without data. A terminal selects directory 0700 from the MF, then a block, and
 * presents the PIN if the card has one; currentBlock() enforces this for reads and writes. The PIN
 * commands pass through present(), which keeps the tries counter and marks the lasting state as
 * changed.
 */
#include "emulator/sim/iso_card.h"

#include <algorithm>

#include "emulator/sim/instructions.h"
#include "emulator/sim/status_words.h"

namespace emulator::sim {
namespace {

constexpr uint8_t kClass = 0x00;
constexpr uint8_t kClassAlternative = 0xC0;
constexpr uint16_t kMf = 0x3F00;
constexpr uint16_t kDirectory = 0x0700;
constexpr size_t kCodeBytes = 8;

// SELECT's P1: by identifier, a directory under the current one, a file under it, the parent.
constexpr uint8_t kById = 0x00;
constexpr uint8_t kChildDirectory = 0x01;
constexpr uint8_t kChildFile = 0x02;
constexpr uint8_t kParent = 0x03;

// The tries left go into the low digit, so two tries give 63 C2.
uint16_t triesWord(const SecretCode& code) {
    return static_cast<uint16_t>(kIsoCodeRefused | code.triesLeft);
}

}  // namespace

IsoCard::IsoCard(CardDescription description) : card_(std::move(description)) {}

// Ends the session only; the tries left and the block contents stay in card_.
void IsoCard::reset() {
    currentDf_ = kMf;
    currentBlock_ = 0;
    pinVerified_ = false;
}

Bytes IsoCard::transmit(std::span<const uint8_t> command) {
    const auto c = parseCommandUnit(command);
    if (!c)
        return answer(kIsoWrongLength);
    // Class C0 is accepted on any card, class 00 unless the description says the card refuses it.
    const bool classAccepted =
        c->cla == kClassAlternative || (c->cla == kClass && !card_.refuseClass00);
    if (!classAccepted)
        return answer(kWrongClass);
    switch (c->ins) {
        case kSelect:
            return select(*c);
        case kReadBinary:
            return readBinary(*c);
        case kUpdateBinary:
            return updateBinary(*c);
        case kVerify:
        case kEnable:
            return verify(*c);
        case kChange:
            return change(*c);
        case kUnblock:
            return resetRetryCounter(*c);
        default:
            return answer(kUnknownInstruction);
    }
}

Bytes IsoCard::select(const CommandUnit& c) {
    if (c.p3 != 2 || !c.dataMatchesP3())
        return answer(kIsoWrongLength);
    if (c.p2 != 0x00 && c.p2 != 0x0C)
        return answer(kIsoWrongP1P2);
    const uint16_t id = static_cast<uint16_t>(c.data[0] << 8 | c.data[1]);
    // The number of the block named, or 0 for any other identifier. With three blocks, 0703 gives
    // 3 and 0704 gives 0, which ends as file not found.
    const size_t block =
        id > kDirectory && id <= kDirectory + card_.blocks.size() ? id - kDirectory : 0;
    const bool inDirectory = currentDf_ == kDirectory;
    bool found = false;
    switch (c.p1) {
        case kById:
            // The MF can be selected from anywhere, 0700 from the MF, and a block only from inside
            // 0700.
            found = id == kMf || (id == kDirectory && currentDf_ == kMf) || (block && inDirectory);
            break;
        case kChildDirectory:
            found = id == kDirectory && currentDf_ == kMf;
            break;
        case kChildFile:
            found = block && inDirectory;
            break;
        case kParent:
            found = inDirectory && id == kMf;
            break;
        default:
            return answer(kIsoWrongP1P2);
    }
    if (!found)
        return answer(kIsoFileNotFound);
    // Selecting a directory stores 0 here and so drops the block; selecting a block leaves the
    // directory alone. A refused SELECT has returned before this and changes neither.
    currentBlock_ = block;
    if (!block)
        currentDf_ = id;
    return answer(kOk);
}

// A card without a PIN gives access to its blocks freely. Block numbers start at 1, hence the step
// down to the vector index.
Bytes* IsoCard::currentBlock(uint16_t& refusal) {
    refusal = 0;
    if (!currentBlock_)
        refusal = kIsoNoCurrentEf;
    else if (card_.pin && !pinVerified_)
        refusal = kIsoSecurityNotSatisfied;
    return refusal ? nullptr : &card_.blocks[currentBlock_ - 1];
}

// READ BINARY with a 15-bit offset in P1 P2 (a short file identifier is not supported); Le
// beyond the file's end is answered with the exact length there is (6C xx).
Bytes IsoCard::readBinary(const CommandUnit& c) {
    if (!c.carriesNoData())
        return answer(kIsoWrongLength);
    if (c.p1 & 0x80)
        return answer(kIsoFunctionNotSupported);
    uint16_t refusal;
    const Bytes* block = currentBlock(refusal);
    if (!block)
        return answer(refusal);
    const size_t offset = c.p1 << 8 | c.p2;
    if (offset >= block->size())
        return answer(kIsoOffsetOutside);
    const size_t left = block->size() - offset;
    // In a 32-byte block, asking for 16 bytes at offset 30 leaves 2, so the answer is 6C 02 and no
    // data.
    if (c.expected() > left)
        return answer(static_cast<uint16_t>(kIsoExactLength | (left & 0xFF)));
    return answer(kOk, std::span(*block).subspan(offset, c.expected()));
}

Bytes IsoCard::updateBinary(const CommandUnit& c) {
    if (c.p3 == 0 || !c.dataMatchesP3())
        return answer(kIsoWrongLength);
    if (c.p1 & 0x80)
        return answer(kIsoFunctionNotSupported);
    uint16_t refusal;
    Bytes* block = currentBlock(refusal);
    if (!block)
        return answer(refusal);
    const size_t offset = c.p1 << 8 | c.p2;
    if (offset >= block->size())
        return answer(kIsoOffsetOutside);
    // Refused as a whole, so a block is not left partly written.
    if (offset + c.data.size() > block->size())
        return answer(kIsoNotEnoughRoom);
    std::copy(c.data.begin(), c.data.end(), block->begin() + offset);
    changed();
    return answer(kOk);
}

// A false presentation with one try left is answered 63 C0; the blocked answer comes from the next
// presentation on. A blocked code changes nothing, so it returns before changed().
Bytes IsoCard::present(SecretCode& code, std::span<const uint8_t> given) {
    const auto outcome = code.present(given);
    if (outcome == SecretCode::Outcome::Blocked)
        return answer(kIsoCodeBlocked);
    changed();
    if (outcome == SecretCode::Outcome::Refused)
        return answer(triesWord(code));
    return answer(kOk);
}

// VERIFY (and ENABLE VERIFICATION REQUIREMENT, as the PIN is always required once set): with
// the 8-byte PIN it is judged; without data the answer is the tries left (63 Cx), whether or
// not the PIN was given already.
Bytes IsoCard::verify(const CommandUnit& c) {
    if (c.p1 != 0x00 || c.p2 != 0x01)
        return answer(kIsoWrongP1P2);
    if (!card_.pin)
        return answer(kIsoCodeNotFound);
    // This query costs no try. It is for VERIFY alone: ENABLE without data falls through to the
    // length error.
    if (c.data.empty() && c.p3 == 0 && c.ins == kVerify)
        return answer(card_.pin->blocked() ? kIsoCodeBlocked : triesWord(*card_.pin));
    if (c.p3 != kCodeBytes || !c.dataMatchesP3())
        return answer(kIsoWrongLength);
    Bytes out = present(*card_.pin, c.data);
    // Compares the whole answer with a bare success, so a false PIN also withdraws an earlier
    // verification.
    pinVerified_ = out == answer(kOk);
    return out;
}

Bytes IsoCard::change(const CommandUnit& c) {
    if (c.p1 != 0x00 || c.p2 != 0x01)
        return answer(kIsoWrongP1P2);
    if (!card_.pin)
        return answer(kIsoCodeNotFound);
    if (c.p3 != 2 * kCodeBytes || !c.dataMatchesP3())
        return answer(kIsoWrongLength);
    // The old PIN comes first and the new one after it. The new one is stored only when the old is
    // accepted, and the session then counts as verified.
    Bytes out = present(*card_.pin, c.data.first(kCodeBytes));
    pinVerified_ = out == answer(kOk);
    // present() has already marked the state as changed, which covers the new value too.
    if (pinVerified_)
        card_.pin->replace(c.data.subspan(kCodeBytes));
    return out;
}

// RESET RETRY COUNTER with the unblocking code and the new PIN; without data the answer is
// the unblocking code's tries left. The new PIN still has to be presented.
Bytes IsoCard::resetRetryCounter(const CommandUnit& c) {
    if (c.p1 != 0x00 || c.p2 != 0x01)
        return answer(kIsoWrongP1P2);
    if (!card_.pin || !card_.puk)
        return answer(kIsoCodeNotFound);
    if (c.data.empty() && c.p3 == 0)
        return answer(card_.puk->blocked() ? kIsoCodeBlocked : triesWord(*card_.puk));
    if (c.p3 != 2 * kCodeBytes || !c.dataMatchesP3())
        return answer(kIsoWrongLength);
    // Only the unblocking code is judged, so a blocked PIN can be restored; replace() also refills
    // the PIN's counter.
    Bytes out = present(*card_.puk, c.data.first(kCodeBytes));
    if (out == answer(kOk)) {
        card_.pin->replace(c.data.subspan(kCodeBytes));
        // Withdraws a verification made with the old PIN, so the blocks stay closed until VERIFY
        // succeeds with the new one.
        pinVerified_ = false;
    }
    return out;
}

}  // namespace emulator::sim
