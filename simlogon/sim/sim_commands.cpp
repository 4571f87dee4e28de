// The private commands every operation is built of: one command unit in class A0 through
// chipcard's SCI_Transmit, file selection, GET RESPONSE and the binary and record accesses.
#include <algorithm>
#include <cstring>

#include "chipcard/session.h"
#include "simlogon/sim/sim_bytes.h"
#include "simlogon/sim/sim_support.h"

using namespace simlogon::sim;

// The result tells only how the exchange went. A refusal by the card still gives the transport's
// 0, so callers must look at the status word in answer.
unsigned long CSimSupport::SendCommand(uint8_t ins, uint8_t p1, uint8_t p2, int lc,
                                       const uint8_t* data, int le, int* answerLength,
                                       uint8_t* answer) {
    *answerLength = 0;
    // P3 is one byte, so a larger length would be cut by the casts below. le is checked only when
    // there is no data, as it is ignored otherwise.
    if (lc > kMaxUnitData || (lc < 0 && (le < 0 || le > kMaxUnitData))) {
        LastError = kInvalidParameter;
        return kInvalidParameter;
    }
    uint8_t command[kCommandRoom] = {kGsmClass, ins, p1, p2};
    unsigned long expected = 2;
    if (lc < 0) {
        command[4] = static_cast<uint8_t>(le);
        expected = static_cast<unsigned long>(le) + 2;
        lc = 0;
    } else {
        command[4] = static_cast<uint8_t>(lc);
        std::copy_n(data, lc, command + kHeaderBytes);
    }
    // The count goes in as the expected size and is capped at it afterwards, so callers never see
    // a length beyond the room they had to provide.
    unsigned long received = expected;
    const long result = SCI_Transmit(command, kHeaderBytes + lc, answer, &received);
    LastError = static_cast<uint32_t>(result);
    *answerLength = static_cast<int>(std::min(received, expected));
    return static_cast<unsigned long>(result);
}

unsigned long CSimSupport::SelectFile(uint16_t fileId) {
    int length;
    return SelectFileLength(fileId, &length);
}

// On success length is SW2: after 9F 16 it is 22, the bytes a GET RESPONSE can fetch.
unsigned long CSimSupport::SelectFileLength(uint16_t fileId, int* length) {
    *length = 0;
    const uint8_t id[2] = {static_cast<uint8_t>(fileId >> 8), static_cast<uint8_t>(fileId)};
    uint8_t answer[2] = {};
    int received = 0;
    if (const unsigned long result = SendCommand(kSelect, 0, 0, 2, id, -1, &received, answer))
        return result;
    const bool accepted = received == 2 && (answer[0] == kSw1Waiting || answer[0] == kSw1Ok ||
                                            answer[0] == kSw1OkWithProactive);
    // The exchange itself succeeded and left LastError at 0, so the refusal is recorded here as
    // well.
    if (!accepted) {
        LastError = kSimSelectRefused;
        return LastError;
    }
    *length = answer[1];
    return 0;
}

unsigned long CSimSupport::GetResponse(int length, uint8_t* out, int* answerLength) {
    return SendCommand(kGetResponse, 0, 0, -1, nullptr, length, answerLength, out);
}

// The offset travels high byte first: 0x0102 gives P1 01 and P2 02. The status word is left
// unchecked at the end of out.
unsigned long CSimSupport::ReadBinary(int length, int offset, int* answerLength, uint8_t* out) {
    return SendCommand(kReadBinary, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                       -1, nullptr, length, answerLength, out);
}

unsigned long CSimSupport::ReadRecord(int index, int length, uint8_t* answer, int* answerLength) {
    if (const unsigned long result =
            SendCommand(kReadRecord, static_cast<uint8_t>(index), kAbsoluteRecord, -1, nullptr,
                        length, answerLength, answer))
        return result;
    // A refusal brings just the status word, so the length test fails before answer[length] is
    // looked at. A 176-byte record needs 178 bytes, with SW1 at answer[176].
    return *answerLength == length + 2 && answer[length] == kSw1Ok ? 0 : kSimRefused;
}

// The index is cut to a byte here, so the caller has to keep it in range. A length above 255 comes
// back as kInvalidParameter with nothing sent.
unsigned long CSimSupport::UpdateRecord(int index, const uint8_t* record, int length) {
    uint8_t answer[2] = {};
    int received = 0;
    if (const unsigned long result =
            SendCommand(kUpdateRecord, static_cast<uint8_t>(index), kAbsoluteRecord, length, record,
                        -1, &received, answer))
        return result;
    return received == 2 && answer[0] == kSw1Ok ? 0 : kSimRefused;
}
