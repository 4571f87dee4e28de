// The SIM as an object: the session and its PIN, the PIN state, the IMSI and the GSM
// algorithm.
#include "simlogon/sim/sim_support.h"

#include <algorithm>

#include "chipcard/pin.h"
#include "chipcard/session.h"
#include "outside/devlink/kran_comm.h"
#include "simlogon/sim/sim_bytes.h"

using namespace simlogon::sim;

namespace {

constexpr int kImsiBytes = 9;
constexpr int kImsiOut = 8;
constexpr int kRandBytes = 16;
constexpr int kSresBytes = 4;
constexpr int kKcBytes = 8;

// The bytes of the DF_GSM record that SIMSTATUS reads (0-based).
constexpr int kFileCharacteristics = 13;
constexpr int kChv1Status = 18;
constexpr int kUnblock1Status = 19;
constexpr int kChv2Status = 20;
constexpr int kUnblock2Status = 21;

uint32_t highBit(uint8_t byte) {
    return byte >> 7;
}
uint32_t tries(uint8_t byte) {
    return byte & 0x0F;
}

}  // namespace

// LastError starts at 0 rather than unset, so that GetErrorString(0) never reads an unset value.
CSimSupport::CSimSupport() : LastError(0), Connected(0), SessionOpen(0) {}

int CSimSupport::Connect() {
    CommG.SmartCardInUse = 1;
    SessionOpen = SCI_OpenSession() ? 1 : 0;
    if (!SessionOpen) {
        CommG.SmartCardInUse = 0;
        return kSimNoCardSession;
    }
    if (!SCPinUnlockPin()) {
        CommG.SmartCardInUse = 0;
        return kSimPinNotGiven;
    }
    SelectFile(kMasterFile);
    if (SelectFile(kDfGsm) != 0) {
        Close();
        return kSimNoGsmDirectory;
    }
    CommG.SmartCardInUse = 1;
    Connected = 1;
    return kSimReady;
}

int CSimSupport::Close() {
    const int result = SCI_CloseSession();
    CommG.SmartCardInUse = 0;
    Connected = 0;
    SessionOpen = 0;
    return result;
}

int CSimSupport::Reset() {
    Close();
    return Connect();
}

// Bytes of the record that the answer does not reach read as 0.
unsigned long CSimSupport::GetStatus(SIMSTATUS* status) {
    if (const unsigned long result = SelectFile(kMasterFile))
        return result;
    const uint8_t dfGsm[2] = {kDfGsm >> 8, kDfGsm & 0xFF};
    uint8_t answer[kAnswerRoom] = {};
    int length = 0;
    if (const unsigned long result = SendCommand(kSelect, 0, 0, 2, dfGsm, -1, &length, answer))
        return result;
    const int waiting = length == 2 ? answer[1] : 0;
    std::fill(answer, answer + sizeof answer, 0);
    if (const unsigned long result = GetResponse(waiting, answer, &length))
        return result;
    *status = SIMSTATUS{
        .Chv1Disabled = highBit(answer[kFileCharacteristics]),
        .Chv1Initialised = highBit(answer[kChv1Status]),
        .Chv1TriesLeft = tries(answer[kChv1Status]),
        .Unblock1TriesLeft = tries(answer[kUnblock1Status]),
        .Valid = 1,
        .Chv2Initialised = highBit(answer[kChv2Status]),
        .Chv2TriesLeft = tries(answer[kChv2Status]),
        .Unblock2TriesLeft = tries(answer[kUnblock2Status]),
    };
    return 0;
}

int CSimSupport::GetSimState() {
    if (!SessionOpen)
        return kSimReady;
    if (!Connected)
        return 0;
    SIMSTATUS status{};
    GetStatus(&status);
    uint8_t imsi[kImsiOut] = {};
    const unsigned long result = GetIMSI(imsi);
    if (result == 0)
        return kSimReady;
    if (result != kSw1Refused)
        return kSimStateUnknown;
    if (status.Chv1TriesLeft == 0 && status.Unblock1TriesLeft == 0)
        return kSimPinAndPukUsedUp;
    if (imsi[0] == kSw2AccessRefused)
        return status.Chv1TriesLeft > 0 ? kSimPinRequired : kSimPinBlocked;
    if (imsi[0] == kSw2Blocked)
        return kSimPinBlocked;
    return kSimStateUnknown;
}

// An answer shorter than EF_IMSI's 9 bytes is a status word: SW2 goes into the first output
// byte and SW1 is the result.
unsigned long CSimSupport::GetIMSI(unsigned char* imsi) {
    for (const uint16_t file : {kMasterFile, kDfGsm, kEfImsi}) {
        if (const unsigned long result = SelectFile(file))
            return result;
    }
    uint8_t answer[kImsiBytes + 2] = {};
    int length = 0;
    if (const unsigned long result = ReadBinary(kImsiBytes, 0, &length, answer)) {
        Reset();
        return result;
    }
    if (answer[0] >= kSw1Ok || length < kImsiBytes + 2) {
        const uint8_t* statusWord =
            answer[0] >= kSw1Ok || length < 2 ? answer : answer + length - 2;
        imsi[0] = statusWord[1];
        return statusWord[0];
    }
    for (int i = 0; i < kImsiOut - 1; ++i)
        imsi[i] = (answer[i + 1] & 0xF0) | (answer[i + 2] & 0x0F);
    imsi[kImsiOut - 1] = (answer[kImsiBytes - 1] & 0xF0) | 0x0F;
    return 0;
}

// A GET RESPONSE that brings no SRES and Kc (a refused RUN GSM ALGORITHM) is
// kSimSelectRefused, and the outputs stay as they were.
unsigned long CSimSupport::GSMAlgorithm(unsigned char* rand, unsigned char* kc,
                                        unsigned char* sres) {
    for (const uint16_t file : {kMasterFile, kDfGsm}) {
        if (const unsigned long result = SelectFile(file))
            return result;
    }
    uint8_t answer[kAnswerRoom] = {};
    int length = 0;
    if (const unsigned long result =
            SendCommand(kRunGsmAlgorithm, 0, 0, kRandBytes, rand, -1, &length, answer))
        return result;
    constexpr int kTriplet = kSresBytes + kKcBytes;
    if (const unsigned long result = GetResponse(kTriplet, answer, &length))
        return result;
    if (length < kTriplet + 2) {
        LastError = kSimSelectRefused;
        return kSimSelectRefused;
    }
    std::copy_n(answer, kSresBytes, sres);
    std::copy_n(answer + kSresBytes, kKcBytes, kc);
    return 0;
}
