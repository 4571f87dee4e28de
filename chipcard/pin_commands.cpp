#include "chipcard/pin_commands.h"

#include <algorithm>

#include "chipcard/card_commands.h"
#include "chipcard/card_files.h"
#include "chipcard/pin_state.h"
#include "chipcard/secret.h"
#include "outside/corekit/log.h"
#include "platform/win32/kernel/last_error.h"

namespace chipcard {
namespace {

constexpr uint8_t kVerify = 0x20;
constexpr uint8_t kChange = 0x24;
constexpr uint8_t kDisable = 0x26;
constexpr uint8_t kEnable = 0x28;
constexpr uint8_t kUnblock = 0x2C;

constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kNoPinSet = 0x6A88;     // ISO card: the referenced PIN does not exist
constexpr uint16_t kPinBlocked = 0x6983;   // ISO card: the PIN is blocked
constexpr bool isTriesWord(uint16_t sw) {  // ISO card: 63 Cx, x tries left
    return (sw & 0xFFF0) == 0x63C0;
}

bool isIsoCard() {
    return SCI_Type != SCI_TYPE_GSM;
}

bool isGsmSim() {
    return SCI_Type == SCI_TYPE_GSM;
}

// Which answers count as accepted besides 90 00.
enum class Accepts { OkOnly, OkOrNoPinSet };

// A command with one or two codes as its data, answered by the status word alone.
CardAnswer sendCodes(uint8_t ins, uint8_t p2, const uint8_t* first, const uint8_t* second,
                     void (*beforeRetry)() = nullptr) {
    uint8_t command[5 + 2 * kCodeBytes] = {0, ins, 0x00, p2, uint8_t(second ? 16 : 8)};
    std::copy_n(first, kCodeBytes, command + 5);
    if (second)
        std::copy_n(second, kCodeBytes, command + 5 + kCodeBytes);
    CardAnswer answer =
        sendWithClassRetry(command, 5 + command[4], 2, ClassRetry::OnSw1_6E, beforeRetry);
    Overwrite(command, sizeof command, 0);
    return answer;
}

int accepted(const CardAnswer& a, Accepts accepts) {
    if (!a.exchanged() || a.length != 2)
        return 0;
    const uint16_t sw = a.status();
    return sw == kOk || (accepts == Accepts::OkOrNoPinSet && sw == kNoPinSet);
}

// A query without data (VERIFY or RESET RETRY COUNTER): its status word, 0 when none came.
uint16_t query(uint8_t ins) {
    uint8_t command[] = {0, ins, 0x00, 0x01, 0x00};
    const CardAnswer a = sendWithClassRetry(command, sizeof command, 2);
    return a.exchanged() && a.length == 2 ? a.status() : 0;
}

bool select(uint16_t file, uint8_t p1, const char* logOnFailure = nullptr) {
    if (SCI_SelectFile(file, p1) == 0)
        return true;
    if (logOnFailure)
        errlog << logOnFailure;
    SetLastError(SCERR_SELECT);
    return false;
}

// A field of the GSM SIM's PIN status; 0 when it cannot be read.
int chvInfoField(int32_t SCI_CHVINFO::*field) {
    SCI_CHVINFO info{};
    return SCI_GetChvInfo(&info) == 0 ? info.*field : 0;
}

// The tries an ISO card's answer 63 Cx names; 0 for any other answer.
int triesIn(uint16_t sw) {
    return isTriesWord(sw) ? sw & 0x0F : 0;
}

void logClassRetry() {
    errlog << "Class retry\n";
}

}  // namespace

bool SelectPinDirectory(bool logged) {
    if (!select(kMf, 0x00, logged ? "SelectFile MF failed\n" : nullptr))
        return false;
    return !isIsoCard() ||
           select(kIsoDirectory, kIsoChildDirectory, logged ? "SelectFile DF failed\n" : nullptr);
}

}  // namespace chipcard

using namespace chipcard;

int SCI_VerifyChv(const uint8_t* code) {
    return accepted(sendCodes(kVerify, 0x01, code, nullptr), Accepts::OkOrNoPinSet);
}

int SCI_SelectAndVerifyChv(const uint8_t* code) {
    return SelectPinDirectory() && SCI_VerifyChv(code);
}

int SCI_ChangeChv(const uint8_t* oldCode, const uint8_t* newCode) {
    return SelectPinDirectory() &&
           accepted(sendCodes(kChange, 0x01, oldCode, newCode), Accepts::OkOnly);
}

int SCI_UnblockChv(const uint8_t* puk, const uint8_t* newCode) {
    errlog << "PukChangePin\n";
    if (!SelectPinDirectory(true))
        return 0;
    const uint8_t p2 = isGsmSim() ? 0x00 : 0x01;
    const CardAnswer a = sendCodes(kUnblock, p2, puk, newCode, logClassRetry);
    if (accepted(a, Accepts::OkOnly))
        return 1;
    if (!a.exchanged() || a.length != 2)
        errlog << "Error\n";
    else if (isTriesWord(a.status()))
        errlog << "Failed\n";
    else
        errlog << "Unknown error\n";
    return 0;
}

int SCI_EnableChv(const uint8_t* code) {
    return accepted(sendCodes(kEnable, 0x01, code, nullptr), Accepts::OkOrNoPinSet);
}

int SCI_DisableChv(const uint8_t* code) {
    if (!isGsmSim())
        return 0;
    return accepted(sendCodes(kDisable, 0x01, code, nullptr), Accepts::OkOrNoPinSet);
}

int SCI_ChvTriesLeft() {
    if (isGsmSim())
        return chvInfoField(&SCI_CHVINFO::Chv1TriesLeft);
    return triesIn(SelectPinDirectory() ? query(kVerify) : 0);
}

int SCI_UnblockTriesLeft() {
    if (!select(kMf, 0x00))
        return 0;
    if (isGsmSim()) {
        if (!select(kDfTelecom, 0x00) || !select(kEfSms, 0x00))
            return 0;
        return chvInfoField(&SCI_CHVINFO::Unblock1TriesLeft);
    }
    return triesIn(select(kIsoDirectory, kIsoChildDirectory) ? query(kUnblock) : 0);
}

// A blocked PIN (69 83) is still asked for: counting it as not required would let a blocked
// card pass as one without a PIN.
int SCI_ChvRequired() {
    if (isGsmSim())
        return chvInfoField(&SCI_CHVINFO::PinEnabled);
    const uint16_t sw = SelectPinDirectory() ? query(kVerify) : 0;
    return isTriesWord(sw) || sw == kPinBlocked ? 1 : 0;
}
