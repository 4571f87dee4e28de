/*
 * Answers GSM class A0 command units from a card held in memory: transmit() checks class and
 * length, then passes the command to the handler for its instruction. SELECT moves the current
 * directory and EF through the fixed table kFiles, and the read and update handlers work on that
 * EF once refusal() finds its access condition met. The code commands change the counters in card_
 * and the verified flags that refusal() consults. SELECT and RUN GSM ALGORITHM leave their result
 * in response_, which the very next command has to fetch with GET RESPONSE.
 */
#include "emulator/sim/gsm_sim.h"

#include <algorithm>
#include <array>

#include "emulator/sim/gsm_algorithm.h"
#include "emulator/sim/instructions.h"
#include "emulator/sim/status_words.h"

namespace emulator::sim {
namespace {

constexpr uint8_t kGsmClass = 0xA0;

// Access conditions of GSM 11.11.
constexpr uint8_t kAlways = 0x0;
constexpr uint8_t kChv1 = 0x1;
constexpr uint8_t kAdministrative = 0x4;

constexpr uint16_t kMf = 0x3F00;
constexpr uint16_t kDfTelecom = 0x7F10;
constexpr uint16_t kDfGsm = 0x7F20;
constexpr uint16_t kDfDcs1800 = 0x7F21;
constexpr uint16_t kEfImsi = 0x6F07;
constexpr uint16_t kEfSms = 0x6F3C;
constexpr uint16_t kEfAdn = 0x6F3A;

// Record modes of READ and UPDATE RECORD.
constexpr uint8_t kNextRecord = 0x02;
constexpr uint8_t kPreviousRecord = 0x03;
constexpr uint8_t kAbsoluteRecord = 0x04;

constexpr size_t kGsmDirectoryRecordBytes = 22;
constexpr size_t kCodeBytes = 8;

// Puts a length into the low byte of a status word, so a length of 22 sets it to 0x16. The OR
// gives the right byte only if the status constant's own low byte is zero.
uint16_t withLength(uint16_t status, size_t length) {
    return static_cast<uint16_t>(status | (length & 0xFF));
}

// A code with three tries left gives 0x83 and a blocked one 0x80; a code the card lacks gives
// 0x00, so bit 8 tells blocked from absent.
uint8_t codeStatus(const std::optional<SecretCode>& code) {
    return code ? static_cast<uint8_t>(0x80 | code->triesLeft) : 0x00;
}

}  // namespace

// The numeric values go unchanged into the type byte of the SELECT and STATUS answers, so they
// must not be renumbered.
enum class FileType : uint8_t { Mf = 1, Df = 2, Ef = 4 };
// Also sent as it stands, in the structure byte of fileRecord().
enum class Structure : uint8_t { Transparent = 0, LinearFixed = 1 };

// One node of the file tree. It holds no content: transparent() and records() map an EF's
// identifier to the bytes in the card.
struct GsmSim::File {
    uint16_t id;
    // The identifier of the directory above, or 0 for the MF, which has none.
    uint16_t parent;
    FileType type;
    Structure structure;
    // Access conditions must fit in four bits, because fileRecord() packs read and update into one
    // byte.
    uint8_t read;
    uint8_t update;
};

namespace {

using File = GsmSim::File;

// The entries live as long as the program, so currentEf_ can keep a plain pointer to one. A new EF
// also needs its content wired up in transparent() or records() and its size in fileRecord(),
// which both tell files apart by identifier or structure.
const File kFiles[] = {
    {kMf, 0, FileType::Mf, Structure::Transparent, kAlways, kAlways},
    {kDfTelecom, kMf, FileType::Df, Structure::Transparent, kAlways, kAlways},
    {kDfGsm, kMf, FileType::Df, Structure::Transparent, kAlways, kAlways},
    {kDfDcs1800, kMf, FileType::Df, Structure::Transparent, kAlways, kAlways},
    {kEfImsi, kDfGsm, FileType::Ef, Structure::Transparent, kChv1, kAdministrative},
    {kEfSms, kDfTelecom, FileType::Ef, Structure::LinearFixed, kChv1, kChv1},
    {kEfAdn, kDfTelecom, FileType::Ef, Structure::LinearFixed, kChv1, kChv1},
};

// Searches the whole tree by identifier alone, so identifiers must be unique across directories.
// Whether the file can be reached from the current directory is for selectable() to decide.
const File* findFile(uint16_t id) {
    for (const File& f : kFiles)
        if (f.id == id)
            return &f;
    return nullptr;
}

// DF_DCS1800 holds what DF_GSM holds.
uint16_t contentsOf(uint16_t df) {
    return df == kDfDcs1800 ? kDfGsm : df;
}

// Going through contentsOf() makes EF_IMSI, whose parent is 7F20, a child of 7F21 as well.
bool isChildOf(const File& f, uint16_t df) {
    return f.type != FileType::Mf && f.parent == contentsOf(df);
}

}  // namespace

// An example: "12345" has an odd count, so the nibbles are 9 1 2 3 4 5 and the bytes 03 19 32 54.
// "1234" gives 1 1 2 3 4 and a filler F, so 03 11 32 F4. Both are then padded with FF. The input
// must be digits only, as each character has '0' taken from it without a check.
Bytes imsiFileContent(std::string_view imsi) {
    Bytes nibbles = {static_cast<uint8_t>(imsi.size() % 2 ? 0x9 : 0x1)};
    for (char digit : imsi)
        nibbles.push_back(static_cast<uint8_t>(digit - '0'));
    // An even number of digits plus the parity nibble is odd, so a filler completes the last byte.
    if (nibbles.size() % 2)
        nibbles.push_back(0xF);
    Bytes out = {static_cast<uint8_t>(nibbles.size() / 2)};
    for (size_t i = 0; i < nibbles.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibbles[i + 1] << 4 | nibbles[i]));
    // The file has a fixed size of nine bytes: the length byte and room for the parity nibble with
    // up to 15 digits.
    out.resize(9, 0xFF);
    return out;
}

// The IMSI is read from card_, not from the description that has just been moved from. This
// depends on card_ being declared before imsiFile_ in the class, since members are initialised in
// that order.
GsmSim::GsmSim(CardDescription description)
    : card_(std::move(description)), imsiFile_(imsiFileContent(card_.imsi)) {}

// Clears the session only. The tries left, the enabled state of CHV1 and the file contents sit in
// card_ and imsiFile_ and survive a reset.
void GsmSim::reset() {
    currentDf_ = kMf;
    currentEf_ = nullptr;
    recordPointer_ = 0;
    response_.clear();
    chv1Verified_ = chv2Verified_ = false;
}

Bytes GsmSim::transmit(std::span<const uint8_t> command) {
    const auto c = parseCommandUnit(command);
    // Taken out before any check, so a waiting response lasts for one command: whatever comes next
    // uses it up, even if that command is refused. Handlers that produce a new response fill the
    // emptied response_ again.
    const Bytes pending = std::exchange(response_, {});
    if (!c)
        return answer(kGsmWrongP3);
    if (c->cla != kGsmClass)
        return answer(kWrongClass);
    // Commands that carry data must bring exactly P3 bytes; those that fetch data bring none.
    const bool fetches = c->ins == kGetResponse || c->ins == kStatus || c->ins == kReadBinary ||
                         c->ins == kReadRecord;
    // The handlers depend on this check: once they have compared P3 with the length they need,
    // they index and split the data without looking at its size.
    if (fetches ? !c->carriesNoData() : !c->dataMatchesP3())
        return answer(kGsmWrongP3);
    switch (c->ins) {
        case kSelect:
            return select(*c);
        case kGetResponse:
            return getResponse(*c, pending);
        case kStatus:
            return status(*c);
        case kReadBinary:
            return readBinary(*c);
        case kUpdateBinary:
            return updateBinary(*c);
        case kReadRecord:
            return readRecord(*c);
        case kUpdateRecord:
            return updateRecord(*c);
        case kVerify:
            return verify(*c);
        case kChange:
            return change(*c);
        case kDisable:
            return switchChv1(*c, false);
        case kEnable:
            return switchChv1(*c, true);
        case kUnblock:
            return unblock(*c);
        case kRunGsmAlgorithm:
            return runGsmAlgorithm(*c);
        default:
            return answer(kUnknownInstruction);
    }
}

// GSM 11.11: from the current directory the MF, the directory itself, its children, its
// parent and the parent's other directories can be selected.
const File* GsmSim::selectable(uint16_t id) const {
    const File* target = findFile(id);
    // Found in every case, because currentDf_ starts as the MF and is afterwards set only to
    // directories from kFiles.
    const File* current = findFile(currentDf_);
    if (!target)
        return nullptr;
    if (target->type == FileType::Mf || target->id == currentDf_ || isChildOf(*target, currentDf_))
        return target;
    // The children of the MF were accepted above and it has no parent or siblings, so nothing else
    // can be reached from it.
    if (current->type == FileType::Mf)
        return nullptr;
    if (target->id == current->parent)
        return target;
    // Lets a terminal go from DF_GSM straight to DF_TELECOM, as both have the MF as parent. EF_SMS
    // is still out of reach from DF_GSM until DF_TELECOM has been selected.
    if (target->type == FileType::Df && target->parent == current->parent)
        return target;
    return nullptr;
}

// A refused SELECT leaves the directory, the EF and the record pointer as they were.
Bytes GsmSim::select(const CommandUnit& c) {
    if (c.p1 != 0 || c.p2 != 0)
        return answer(kGsmWrongP1P2);
    if (c.p3 != 2)
        return answer(withLength(kGsmWrongP3, 2));
    const File* file = selectable(static_cast<uint16_t>(c.data[0] << 8 | c.data[1]));
    if (!file)
        return answer(kGsmFileNotFound);
    // Selecting an EF keeps the current directory, while selecting a directory drops the current
    // EF, so later reads cannot hit a file of the directory just left.
    if (file->type == FileType::Ef) {
        currentEf_ = file;
        response_ = fileRecord(*file);
    } else {
        currentDf_ = file->id;
        currentEf_ = nullptr;
        response_ = directoryRecord(*file);
    }
    // Record numbers belong to the EF selected before, so NEXT starts again at the first record.
    recordPointer_ = 0;
    return answer(withLength(kGsmResponseWaiting, response_.size()));
}

// Takes the response as an argument because transmit() has already emptied response_. A P3 below
// the waiting length fetches the front part; zero or too large a P3 is answered with the length
// there is.
Bytes GsmSim::getResponse(const CommandUnit& c, const Bytes& data) {
    if (data.empty())
        return answer(kGsmNoResponseData);
    if (c.p1 != 0 || c.p2 != 0)
        return answer(kGsmWrongP1P2);
    if (c.p3 == 0 || c.p3 > data.size())
        return answer(withLength(kGsmWrongP3, data.size()));
    return answer(kOk, std::span(data).first(c.p3));
}

// Describes the current directory even while an EF is selected, and changes no selection.
Bytes GsmSim::status(const CommandUnit& c) {
    const Bytes data = directoryRecord(*findFile(currentDf_));
    if (c.p3 == 0 || c.p3 > data.size())
        return answer(withLength(kGsmWrongP3, data.size()));
    return answer(kOk, std::span(data).first(c.p3));
}

// GSM 11.11 9.2.1, the record of a directory: memory left, identifier, type, the length of
// the GSM data, file characteristics (bit 8 set: CHV1 disabled), the number of child
// directories and files, of codes, then the status of CHV1, UNBLOCK CHV1, CHV2 and UNBLOCK
// CHV2 (bit 8: initialised, bits 1 to 4: false presentations left).
Bytes GsmSim::directoryRecord(const File& df) const {
    Bytes r(kGsmDirectoryRecordBytes, 0x00);
    r[2] = 0x02;  // 512 bytes of memory left
    r[4] = static_cast<uint8_t>(df.id >> 8);
    r[5] = static_cast<uint8_t>(df.id);
    r[6] = static_cast<uint8_t>(df.type);
    // Counts the bytes after this one: 22 - 13 = 9, for indexes 13 to 21.
    r[12] = static_cast<uint8_t>(kGsmDirectoryRecordBytes - 13);
    r[13] = static_cast<uint8_t>(0x01 | (card_.pinEnabled ? 0x00 : 0x80));  // clock stop allowed
    // Counted from the table, so the MF reports three directories and no files, and DF_TELECOM no
    // directories and two files.
    for (const File& f : kFiles) {
        if (!isChildOf(f, df.id))
            continue;
        ++r[f.type == FileType::Ef ? 15 : 14];
    }
    // Fixed at four whichever codes the card has; a missing one shows as 0x00 in its status byte
    // below.
    r[16] = 4;
    r[18] = codeStatus(card_.pin);
    r[19] = codeStatus(card_.puk);
    r[20] = codeStatus(card_.pin2);
    r[21] = codeStatus(card_.puk2);
    return r;
}

// GSM 11.11 9.2.1, the record of an elementary file: its size, identifier, type, access
// conditions (read and update in one byte), status, structure and record length.
Bytes GsmSim::fileRecord(const File& ef) const {
    // A transparent file is taken to be EF_IMSI, and its record length stays 0. For record files
    // the first record's length stands for all, so ten records of 176 bytes report 1760, sent as
    // 06 E0.
    size_t size, recordLength = 0;
    if (ef.structure == Structure::Transparent) {
        size = imsiFile_.size();
    } else {
        const auto& all = ef.id == kEfSms ? card_.sms : card_.contacts;
        recordLength = all.front().size();
        size = all.size() * recordLength;
    }
    return {0x00,
            0x00,
            static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(size),
            static_cast<uint8_t>(ef.id >> 8),
            static_cast<uint8_t>(ef.id),
            static_cast<uint8_t>(FileType::Ef),
            0x00,
            static_cast<uint8_t>(ef.read << 4 | ef.update),
            0xF4,  // INCREASE never; RFU
            0x44,  // REHABILITATE and INVALIDATE: administrative
            0x01,  // not invalidated
            0x02,
            static_cast<uint8_t>(ef.structure),
            static_cast<uint8_t>(recordLength)};
}

// Returns 0 for access granted, which callers test as false. Conditions not handled here,
// kAdministrative among them, are refused whatever codes were presented.
uint16_t GsmSim::refusal(uint8_t condition) const {
    if (condition == kAlways)
        return 0;
    // The condition groups as (not enabled or verified), so a disabled CHV1 opens these files
    // without any presentation.
    if (condition == kChv1)
        return !card_.pinEnabled || chv1Verified_ ? 0 : kGsmAccessRefused;
    if (condition == 0x2)
        return chv2Verified_ ? 0 : kGsmAccessRefused;
    return kGsmAccessRefused;
}

Bytes* GsmSim::transparent(const File& ef) {
    return ef.id == kEfImsi ? &imsiFile_ : nullptr;
}

std::vector<Bytes>* GsmSim::records(const File& ef) {
    if (ef.id == kEfSms)
        return &card_.sms;
    if (ef.id == kEfAdn)
        return &card_.contacts;
    return nullptr;
}

// The current EF's transparent content once the condition is met; else none, with the status
// word refusing it.
Bytes* GsmSim::currentContent(uint8_t condition, uint16_t& refusal) {
    Bytes* content = currentEf_ ? transparent(*currentEf_) : nullptr;
    // The missing EF is tested first, so the condition a caller passes when nothing is selected
    // has no effect. The parameter hides the method of the same name, hence this->.
    refusal = !currentEf_ ? kGsmNoEfSelected
              : !content  ? kGsmInconsistentFile
                          : this->refusal(condition);
    return refusal ? nullptr : content;
}

Bytes GsmSim::readBinary(const CommandUnit& c) {
    uint16_t refused;
    const Bytes* content = currentContent(currentEf_ ? currentEf_->read : kAlways, refused);
    if (!content)
        return answer(refused);
    // P1 is the high byte, so P1 P2 of 00 04 start at the fifth byte.
    const size_t offset = c.p1 << 8 | c.p2;
    if (offset >= content->size())
        return answer(kGsmOutOfRange);
    // With nine bytes and offset 4, asking for six passes the end, and the answer carries the five
    // that remain so that the terminal can repeat the command.
    if (offset + c.expected() > content->size())
        return answer(withLength(kGsmWrongP3, content->size() - offset));
    return answer(kOk, std::span(*content).subspan(offset, c.expected()));
}

Bytes GsmSim::updateBinary(const CommandUnit& c) {
    uint16_t refused;
    Bytes* content = currentContent(currentEf_ ? currentEf_->update : kAlways, refused);
    if (!content)
        return answer(refused);
    const size_t offset = c.p1 << 8 | c.p2;
    // A write that would pass the end is refused whole, before a byte is copied.
    if (offset >= content->size() || offset + c.data.size() > content->size())
        return answer(kGsmOutOfRange);
    std::copy(c.data.begin(), c.data.end(), content->begin() + offset);
    changed();
    return answer(kOk);
}

// Record numbers run from 1 to count. With ten records and a pointer still at 0, NEXT gives 1 and
// PREVIOUS gives 10; from then on neither wraps round, as NEXT at 10 gives 11 and PREVIOUS at 1
// gives 0, both refused.
std::optional<size_t> GsmSim::recordNumber(const CommandUnit& c, size_t count) {
    size_t n;
    switch (c.p2) {
        case kAbsoluteRecord:
            // P1 of 0 means the current record, which is refused while the pointer is still 0.
            n = c.p1 == 0 ? recordPointer_ : c.p1;
            break;
        case kNextRecord:
            n = recordPointer_ + 1;
            break;
        case kPreviousRecord:
            n = recordPointer_ == 0 ? count : recordPointer_ - 1;
            break;
        default:
            return std::nullopt;
    }
    if (n < 1 || n > count)
        return std::nullopt;
    // Moved only after the range check, so a refused request keeps the old position.
    recordPointer_ = n;
    return n;
}

// The record of the current EF that a READ or UPDATE RECORD names, once the condition is met
// and P3 is the record's length; else none, with the status word refusing it.
Bytes* GsmSim::namedRecord(const CommandUnit& c, uint8_t condition, uint16_t& refusal) {
    std::vector<Bytes>* all = currentEf_ ? records(*currentEf_) : nullptr;
    refusal = !currentEf_ ? kGsmNoEfSelected
              : !all      ? kGsmInconsistentFile
                          : this->refusal(condition);
    if (refusal)
        return nullptr;
    const size_t length = all->front().size();
    // Checked before recordNumber(), because that call moves the pointer and a wrong length must
    // not skip a record.
    if (c.p3 != length) {
        refusal = withLength(kGsmWrongP3, length);
        return nullptr;
    }
    const auto n = recordNumber(c, all->size());
    if (!n) {
        refusal = kGsmOutOfRange;
        return nullptr;
    }
    return &(*all)[*n - 1];
}

Bytes GsmSim::readRecord(const CommandUnit& c) {
    uint16_t refused;
    const Bytes* record = namedRecord(c, currentEf_ ? currentEf_->read : kAlways, refused);
    return record ? answer(kOk, *record) : answer(refused);
}

Bytes GsmSim::updateRecord(const CommandUnit& c) {
    uint16_t refused;
    Bytes* record = namedRecord(c, currentEf_ ? currentEf_->update : kAlways, refused);
    if (!record)
        return answer(refused);
    // Fills the record exactly: namedRecord() matched P3 to the record length and transmit()
    // matched the data to P3.
    std::copy(c.data.begin(), c.data.end(), record->begin());
    changed();
    return answer(kOk);
}

std::optional<SecretCode>& GsmSim::code(int reference) {
    return reference == 2 ? card_.pin2 : card_.pin;
}

bool& GsmSim::verified(int reference) {
    return reference == 2 ? chv2Verified_ : chv1Verified_;
}

namespace {

// The answer to a presentation of a code, which has changed the lasting state either way
// (unless the code was blocked already).
uint16_t judged(SecretCode::Outcome outcome, const SecretCode& code) {
    switch (outcome) {
        case SecretCode::Outcome::Accepted:
            return kOk;
        case SecretCode::Outcome::Refused:
            return code.blocked() ? kGsmBlocked : kGsmAccessRefused;
        case SecretCode::Outcome::Blocked:
            return kGsmBlocked;
    }
    return kGsmBlocked;
}

}  // namespace

Bytes GsmSim::verify(const CommandUnit& c) {
    if (c.p1 != 0 || (c.p2 != 1 && c.p2 != 2))
        return answer(kGsmWrongP1P2);
    if (c.p3 != kCodeBytes)
        return answer(withLength(kGsmWrongP3, kCodeBytes));
    auto& chv = code(c.p2);
    if (!chv)
        return answer(kGsmNoChvInitialised);
    // Tested before the code is presented, so a VERIFY on a disabled CHV1 costs no try.
    if (c.p2 == 1 && !card_.pinEnabled)
        return answer(kGsmContradictsChvStatus);
    const auto outcome = chv->present(c.data);
    // Both a right and a false presentation write the counter, which has to be saved; a blocked
    // code changes nothing.
    if (outcome != SecretCode::Outcome::Blocked)
        changed();
    if (outcome == SecretCode::Outcome::Accepted)
        verified(c.p2) = true;
    return answer(judged(outcome, *chv));
}

Bytes GsmSim::change(const CommandUnit& c) {
    if (c.p1 != 0 || (c.p2 != 1 && c.p2 != 2))
        return answer(kGsmWrongP1P2);
    if (c.p3 != 2 * kCodeBytes)
        return answer(withLength(kGsmWrongP3, 2 * kCodeBytes));
    auto& chv = code(c.p2);
    if (!chv)
        return answer(kGsmNoChvInitialised);
    if (c.p2 == 1 && !card_.pinEnabled)
        return answer(kGsmContradictsChvStatus);
    // The first eight bytes are the old code and the last eight the new one, which is stored only
    // after the old one was accepted.
    const auto outcome = chv->present(c.data.first(kCodeBytes));
    if (outcome != SecretCode::Outcome::Blocked)
        changed();
    if (outcome == SecretCode::Outcome::Accepted) {
        chv->replace(c.data.subspan(kCodeBytes));
        verified(c.p2) = true;
    }
    return answer(judged(outcome, *chv));
}

// DISABLE and ENABLE CHV1: the right CHV1 switches it off or on (ENABLE also counts as its
// presentation); switching it to the state it is in contradicts its status.
Bytes GsmSim::switchChv1(const CommandUnit& c, bool enable) {
    if (c.p1 != 0 || c.p2 != 1)
        return answer(kGsmWrongP1P2);
    if (c.p3 != kCodeBytes)
        return answer(withLength(kGsmWrongP3, kCodeBytes));
    if (card_.pinEnabled == enable)
        return answer(kGsmContradictsChvStatus);
    const auto outcome = card_.pin->present(c.data);
    if (outcome != SecretCode::Outcome::Blocked)
        changed();
    if (outcome == SecretCode::Outcome::Accepted) {
        card_.pinEnabled = enable;
        // Disabling clears the flag without closing any file, since refusal() grants CHV1 access
        // while CHV1 is disabled.
        chv1Verified_ = enable;
    }
    return answer(judged(outcome, *card_.pin));
}

// UNBLOCK CHV: P2 00 names CHV1, 02 CHV2. A right unblocking code sets the new CHV with a
// full counter; CHV1 is then enabled and, like CHV2, counts as verified.
Bytes GsmSim::unblock(const CommandUnit& c) {
    if (c.p1 != 0 || (c.p2 != 0 && c.p2 != 2))
        return answer(kGsmWrongP1P2);
    if (c.p3 != 2 * kCodeBytes)
        return answer(withLength(kGsmWrongP3, 2 * kCodeBytes));
    // UNBLOCK names CHV1 by 0 where the other code commands use 1, so P2 is translated before
    // code() and verified() are used.
    const int reference = c.p2 == 2 ? 2 : 1;
    auto& unblocking = reference == 2 ? card_.puk2 : card_.puk;
    auto& chv = code(reference);
    if (!unblocking || !chv)
        return answer(kGsmNoChvInitialised);
    // The CHV itself is not judged, so this works when its counter is at 0; replace() then fills
    // that counter again.
    const auto outcome = unblocking->present(c.data.first(kCodeBytes));
    if (outcome != SecretCode::Outcome::Blocked)
        changed();
    if (outcome == SecretCode::Outcome::Accepted) {
        chv->replace(c.data.subspan(kCodeBytes));
        verified(reference) = true;
        if (reference == 1)
            card_.pinEnabled = true;
    }
    // Judged on the unblocking code: a blocked answer here means that code has run out of tries.
    return answer(judged(outcome, *unblocking));
}

// RUN GSM ALGORITHM runs in DF_GSM or DF_DCS1800 under CHV1; SRES and Kc wait for GET
// RESPONSE.
Bytes GsmSim::runGsmAlgorithm(const CommandUnit& c) {
    if (c.p1 != 0 || c.p2 != 0)
        return answer(kGsmWrongP1P2);
    if (c.p3 != 16)
        return answer(withLength(kGsmWrongP3, 16));
    // Both 7F20 and 7F21 come out as 7F20 here, while the MF and DF_TELECOM stay themselves and
    // are refused.
    if (contentsOf(currentDf_) != kDfGsm)
        return answer(kGsmInconsistentFile);
    if (const uint16_t r = refusal(kChv1))
        return answer(r);
    std::array<uint8_t, 16> challenge;
    std::copy(c.data.begin(), c.data.end(), challenge.begin());
    // The sim:: prefix is needed because the method of the same name hides the free function.
    const GsmTriplet t = sim::runGsmAlgorithm(card_.algorithm, card_.ki, challenge);
    // SRES goes first and Kc follows it directly, which is the order GET RESPONSE hands out.
    response_.assign(t.sres.begin(), t.sres.end());
    response_.insert(response_.end(), t.kc.begin(), t.kc.end());
    return answer(withLength(kGsmResponseWaiting, response_.size()));
}

}  // namespace emulator::sim
