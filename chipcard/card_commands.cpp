#include "chipcard/card_commands.h"

#include <algorithm>
#include <cstring>

#include "chipcard/card_files.h"
#include "chipcard/session.h"

namespace chipcard {
namespace {

constexpr uint8_t kClassGsm = 0xA0;
constexpr uint8_t kClassIso = 0x00;
constexpr uint8_t kClassIsoRetry = 0xC0;

bool acceptedSelection(uint8_t sw1) {
    return sw1 == 0x9F || sw1 == 0x90 || sw1 == 0x91;
}

CardAnswer send(const uint8_t* command, size_t length, size_t expected) {
    CardAnswer a;
    // length goes in as the room offered and comes back as the number of bytes received.
    a.length = std::min(expected, kAnswerRoom);
    a.transport = SCI_Transmit(const_cast<uint8_t*>(command), length, a.bytes, &a.length);
    // A transport that names more bytes than the room it was given is not believed past it.
    a.length = std::min<unsigned long>(a.length, kAnswerRoom);
    return a;
}

}  // namespace

uint16_t CardAnswer::status() const {
    if (length < 2)
        return 0;
    // The status word is the last two bytes received, so its place moves with the answer's length.
    return static_cast<uint16_t>(bytes[length - 2] << 8 | bytes[length - 1]);
}

uint8_t firstClass() {
    return SCI_Type == SCI_TYPE_GSM ? kClassGsm : kClassIso;
}

CardAnswer sendWithClassRetry(uint8_t* command, size_t length, size_t expected, ClassRetry retry,
                              void (*beforeRetry)()) {
    command[0] = firstClass();
    CardAnswer a = send(command, length, expected);
    const uint16_t sw = a.status();
    // An answer of 6E 01 counts as a class refusal under OnSw1_6E but not under OnExactly6E00.
    const bool classRefused =
        retry == ClassRetry::OnSw1_6E ? a.length >= 2 && sw >> 8 == 0x6E : sw == 0x6E00;
    if (a.exchanged() && command[0] == kClassIso && classRefused) {
        if (beforeRetry)
            beforeRetry();
        // Written into the caller's array, which must therefore be writable and keeps C0
        // afterwards.
        command[0] = kClassIsoRetry;
        a = send(command, length, expected);
    }
    return a;
}

}  // namespace chipcard

using chipcard::CardAnswer;

// The answer room is a whole answer's, so an answer longer than the status word arrives and
// is judged (-1) rather than failing at the transport.
long SCI_SelectFile(uint16_t fileId, uint8_t p1) {
    uint8_t command[] = {0x00,
                         0xA4,
                         SCI_Type == SCI_TYPE_GSM ? uint8_t{0} : p1,
                         0x00,
                         0x02,
                         static_cast<uint8_t>(fileId >> 8),
                         static_cast<uint8_t>(fileId)};
    const CardAnswer a =
        chipcard::sendWithClassRetry(command, sizeof(command), chipcard::kAnswerRoom);
    if (!a.exchanged())
        return a.transport;
    if (a.length != 2)
        return -1;
    const uint16_t sw = a.status();
    // 61 and 9F are successes too; their SW2 tells how many bytes wait to be fetched.
    if (sw == 0x9000 || sw >> 8 == 0x61 || sw >> 8 == 0x9F)
        return 0;
    return sw;
}

long SCI_GetChvInfo(SCI_CHVINFO* out) {
    using chipcard::kDfDcs1800;
    using chipcard::kDfGsm;
    uint8_t select[] = {0xA0, 0xA4, 0x00, 0x00, 0x02, kDfGsm >> 8, kDfGsm & 0xFF};
    CardAnswer a = chipcard::send(select, sizeof(select), chipcard::kAnswerRoom);
    if (!a.exchanged()) {
        select[5] = kDfDcs1800 >> 8;
        select[6] = kDfDcs1800 & 0xFF;
        a = chipcard::send(select, sizeof(select), chipcard::kAnswerRoom);
        if (!a.exchanged())
            return a.transport;
    }
    if (a.length < 2 || !chipcard::acceptedSelection(static_cast<uint8_t>(a.status() >> 8)))
        return -1;
    const uint8_t waiting = static_cast<uint8_t>(a.status());
    uint8_t getResponse[] = {0xA0, 0xC0, 0x00, 0x00, waiting};
    // Bytes the answer does not reach read as 0.
    a = chipcard::send(getResponse, sizeof(getResponse), waiting + 2u);
    if (!a.exchanged())
        return a.transport;
    std::memset(a.bytes + a.length, 0, chipcard::kAnswerRoom - a.length);
    const uint8_t* r = a.bytes;
    out->PinEnabled = (r[13] & 0x80) ? 0 : 1;
    out->Chv1Initialised = r[18] >> 7;
    out->Chv1TriesLeft = r[18] & 0x0F;
    out->Unblock1TriesLeft = r[19] & 0x0F;
    out->Valid = 1;
    out->Chv2Initialised = r[20] >> 7;
    out->Chv2TriesLeft = r[20] & 0x0F;
    out->Unblock2TriesLeft = r[21] & 0x0F;
    return 0;
}
