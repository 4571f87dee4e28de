/*
 * Reads, writes and counts the directory's blocks on whichever kind of card SCI_Type names; the
 * block functions return 1 or 0 and leave a last-error code on failure. On a GSM SIM a block is
 * one record of the currently selected file, so EF_SMS must be selected beforehand, as a
 * successful SCI_SmsRecordCount leaves it. On the ISO card a block is a file of its own: it is
 * selected, the PIN is presented, and the bytes move in pieces through the binary commands.
 */
#include "chipcard/block_commands.h"

#include <algorithm>
#include <cstring>

#include "chipcard/card_commands.h"
#include "chipcard/card_files.h"
#include "chipcard/directory_layout.h"
#include "chipcard/pin_commands.h"
#include "chipcard/pin_state.h"
#include "platform/win32/kernel/last_error.h"

namespace chipcard {
namespace {

constexpr uint8_t kReadBinary = 0xB0;
constexpr uint8_t kUpdateBinary = 0xD6;
constexpr uint8_t kReadRecord = 0xB2;
constexpr uint8_t kUpdateRecord = 0xDC;
constexpr uint8_t kSelect = 0xA4;
constexpr uint8_t kGetResponse = 0xC0;
constexpr uint8_t kAbsoluteRecord = 0x04;

bool binaryAccepted(uint16_t sw) {
    return sw == 0x9000 || sw >> 8 == 0x61;
}

bool acceptedSelection(const CardAnswer& a) {
    const uint8_t sw1 = a.status() >> 8;
    return a.exchanged() && a.length >= 2 && (sw1 == 0x9F || sw1 == 0x90 || sw1 == 0x91);
}

// The checks run from the outermost failure inwards, and the test for a missing status word also
// keeps the unsigned length - 2 from wrapping. An update passes 0 as dataExpected, so only a read
// can come up short.
long binaryResult(const CardAnswer& a, size_t dataExpected) {
    if (!a.exchanged())
        return a.transport;
    if (a.length < 2)
        return -1;
    if (!binaryAccepted(a.status()))
        return a.status();
    return a.length - 2 < dataExpected ? -1 : 0;
}

bool isGsmSim() {
    return SCI_Type == SCI_TYPE_GSM;
}

// Returns false so that it can end an || chain: the code is set only when what stands before it
// failed.
bool fail(uint32_t code) {
    SetLastError(code);
    return false;
}

// Walks down from the master file, so the result does not depend on what was selected before; n =
// 3 ends at file 0x0703.
bool selectBlockFile(int n) {
    return (SCI_SelectFile(kMf, 0x00) == 0 &&
            SCI_SelectFile(kIsoDirectory, kIsoChildDirectory) == 0 &&
            SCI_SelectFile(static_cast<uint16_t>(kIsoDirectory + n), kIsoChildFile) == 0) ||
           fail(SCERR_SELECT);
}

// The pieces of a block transfer, in the order given.
template <typename Transfer>
bool eachPiece(int length, bool headerLast, Transfer transfer) {
    // Rounded up: 255 bytes make (255 + 129) / 130 = 2 pieces, 130 bytes at offset 0 and 125 at
    // offset 130, and headerLast swaps their order. Length 0 makes no piece and succeeds.
    const int pieces = (length + kBinaryPiece - 1) / kBinaryPiece;
    for (int i = 0; i < pieces; ++i) {
        const int piece = headerLast ? pieces - 1 - i : i;
        const int offset = piece * kBinaryPiece;
        if (transfer(offset, std::min(kBinaryPiece, length - offset)) != 0)
            return false;
    }
    return true;
}

}  // namespace
}  // namespace chipcard

using namespace chipcard;

long SCI_ReadBinary(uint8_t* buffer, int offset, int length) {
    uint8_t command[] = {0, kReadBinary, 0x00, uint8_t(offset), uint8_t(length)};
    const CardAnswer a =
        sendWithClassRetry(command, sizeof command, length + 2u, ClassRetry::OnExactly6E00);
    const long result = binaryResult(a, length);
    // The caller's buffer stays untouched unless all the bytes asked for came.
    if (result == 0)
        std::memcpy(buffer, a.bytes, length);
    return result;
}

long SCI_UpdateBinary(const uint8_t* data, int offset, int length) {
    uint8_t command[5 + kBinaryPiece] = {0, kUpdateBinary, 0x00, uint8_t(offset), uint8_t(length)};
    // The command has room for one piece, so length must not exceed kBinaryPiece.
    std::memcpy(command + 5, data, length);
    return binaryResult(sendWithClassRetry(command, 5u + length, 2, ClassRetry::OnExactly6E00), 0);
}

int SCI_ReadRecord(int n, uint8_t* buffer) {
    uint8_t command[] = {0xA0, kReadRecord, uint8_t(n), kAbsoluteRecord, sim::kRecordBytes};
    const CardAnswer a = sendWithClassRetry(command, sizeof command, sim::kRecordBytes + 2);
    if (!a.exchanged() || a.length != sim::kRecordBytes + 2 || a.status() >> 8 != 0x90)
        return 0;
    std::memcpy(buffer, a.bytes, sim::kRecordBytes);
    return 1;
}

int SCI_UpdateRecord(int n, const uint8_t* record) {
    uint8_t command[5 + sim::kRecordBytes] = {0xA0, kUpdateRecord, uint8_t(n), kAbsoluteRecord,
                                              sim::kRecordBytes};
    std::memcpy(command + 5, record, sim::kRecordBytes);
    const CardAnswer a = sendWithClassRetry(command, sizeof command, 2);
    return a.exchanged() && a.length >= 2 && a.status() >> 8 == 0x90;
}

// GET RESPONSE with Le 0 brings no size: an answer without the size bytes is unreadable.
int SCI_SmsRecordCount() {
    if (SCI_SelectFile(kMf, 0x00) != 0 || SCI_SelectFile(kDfTelecom, 0x00) != 0)
        return -1;
    // Built here rather than left to SCI_SelectFile, which reports success as a bare 0: SW2 of
    // this answer is needed as the length for GET RESPONSE.
    uint8_t select[] = {0xA0, kSelect, 0x00, 0x00, 0x02, kEfSms >> 8, kEfSms & 0xFF};
    const CardAnswer selected = sendWithClassRetry(select, sizeof select, kAnswerRoom);
    if (!acceptedSelection(selected))
        return -1;
    const uint8_t waiting = selected.status() & 0xFF;
    uint8_t getResponse[] = {0xA0, kGetResponse, 0x00, 0x00, waiting};
    const CardAnswer a = sendWithClassRetry(getResponse, sizeof getResponse, waiting + 2u);
    if (!acceptedSelection(a) || a.length < 4 + 2)
        return -1;
    // Bytes 2 and 3 hold the file size, high byte first: 14 A0 is 5280 bytes, which makes 30
    // records of 176.
    return (a.bytes[2] << 8 | a.bytes[3]) / static_cast<int>(sim::kRecordBytes);
}

int SCI_SelectBlock(int n, uint32_t pinRefused) {
    // A failed selection has set its own code and skips the PIN, so pinRefused never overwrites
    // it.
    return selectBlockFile(n) && (SCI_VerifyChv(SC_PinCode) || fail(pinRefused));
}

int SCI_ReadBlock(int n, uint8_t* buffer, int length) {
    // length is not consulted on a SIM: a whole record is copied, so buffer needs room for 176
    // bytes.
    if (isGsmSim())
        return SCI_ReadRecord(n, buffer) || fail(SCERR_READ);
    return SCI_SelectBlock(n, SCERR_READ) &&
           (eachPiece(length, false,
                      [&](int offset, int piece) {
                          return SCI_ReadBinary(buffer + offset, offset, piece);
                      }) ||
            fail(SCERR_READ));
}

int SCI_WriteBlock(int n, const uint8_t* buffer, int length) {
    // Here too a whole record is taken from buffer, whatever length says.
    if (isGsmSim())
        return SCI_UpdateRecord(n, buffer) || fail(SCERR_WRITE);
    return SCI_SelectBlock(n, SCERR_WRITE) &&
           (eachPiece(length, true,
                      [&](int offset, int piece) {
                          return SCI_UpdateBinary(buffer + offset, offset, piece);
                      }) ||
            fail(SCERR_WRITE));
}
