// Card answers of any length and content to chipcard's PIN commands and queries, on a GSM SIM
// and an ISO card as the recognition decides, through the PC/SC stand-in. Every dialog that
// opens is cancelled by Escape and every message box takes its default button. The
// operations come first, so that the seeds reach their dialogs.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "chipcard/pin.h"
#include "chipcard/pin_commands.h"
#include "chipcard/session.h"
#include "platform/win32/user/input.h"
#include "tests/chipcard/pcsc_standin.h"
#include "tests/fuzz/answer_stream.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// A GSM SIM's answer to the selection of DF_GSM and its directory record (CHV1 enabled, three
// PIN tries, ten PUK tries), as the answer stream holds them.
const std::vector<uint8_t> kGsmStatus = {0x02, 0x9F, 0x16, 0x18, 0, 0, 2,    0,   0x7F, 0x20,
                                         2,    0,    0,    0,    0, 0, 9,    1,   0,    1,
                                         4,    0,    0x83, 0x8A, 0, 0, 0x90, 0x00};

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {
        // a GSM SIM asking for its PIN: recognised, required, three tries (the PIN dialog
        // opens), then refusals
        joined({kGsmStatus, kGsmStatus, kGsmStatus, {0x02, 0x98, 0x04, 0x02, 0x98, 0x40}}),
        // a GSM SIM whose PIN is blocked: the unblock dialog opens
        joined({kGsmStatus,
                kGsmStatus,
                {0x02, 0x9F, 0x16, 0x18},
                std::vector<uint8_t>(18, 0),
                {0x80, 0x8A, 0, 0, 0x90, 0x00},
                {0x02, 0x90, 0x00, 0x02, 0x90, 0x00},
                kGsmStatus}),
        // an ISO card: 6E 00 to DF_GSM, then selections, tries 63 C2, 6A 88, 69 83
        {0x02, 0x6E, 0x00, 0x02, 0x90, 0x00, 0x02, 0x90, 0x00, 0x02, 0x63, 0xC2,
         0x02, 0x6A, 0x88, 0x02, 0x69, 0x83, 0x02, 0x63, 0xC0, 0x01, 0x63},
        // answers longer than the status word
        {0x05, 0x90, 0x00, 0x01, 0x90, 0x00, 0x03, 0x63, 0xC1, 0x00},
    };
}

namespace {

// The log lines of the unblocking go to a file of the run's own, removed at its end.
char logPath[] = "/tmp/w36x-pin-fuzz-XXXXXX";

void removeLog() {
    unlink(logPath);
}

void useLogOfItsOwn() {
    static bool done = false;
    if (done)
        return;
    const int fd = mkstemp(logPath);
    if (fd >= 0)
        close(fd);
    setenv("W36X_LOG", logPath, 1);
    std::atexit(removeLog);
    done = true;
}

void checkStatus() {
    FuzzCheck(SC_PinStatus >= SC_PIN_INITIAL && SC_PinStatus <= SC_PIN_CARD_BLOCKED,
              "a known PIN status");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    useLogOfItsOwn();
    standin::Script& s = standin::reset();
    s.readers = {{"Reader 0", true}};
    const std::vector<uint8_t> answers(data, data + size);
    s.card = AnswersFrom(answers);
    if (!SCI_OpenSession())
        return 0;
    for (int (*operation)() : {SCPinUnlockPin, SCPinDisablePin, SCPinEnablePin, SCPinLockPin}) {
        w32::ClearInput();
        for (int i = 0; i < 4; ++i)
            w32::PressKey(VK_ESCAPE);
        if (!pSmartCardReader && !SCI_OpenSession())
            break;
        const int result = operation();
        FuzzCheck(result == 0 || result == 1, "an operation's result is 0 or 1");
        checkStatus();
    }
    if (!pSmartCardReader && !SCI_OpenSession())
        return 0;
    const uint8_t code[8] = {'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF};
    for (int tries : {SCI_ChvTriesLeft(), SCI_UnblockTriesLeft()})
        FuzzCheck(tries >= 0 && tries <= 15, "tries from the low four bits");
    FuzzCheck(SCI_ChvRequired() <= 1, "required is 0 or 1");
    for (int accepted : {SCI_SelectAndVerifyChv(code), SCI_ChangeChv(code, code),
                         SCI_UnblockChv(code, code), SCI_EnableChv(code), SCI_DisableChv(code)})
        FuzzCheck(accepted == 0 || accepted == 1, "a command's verdict is 0 or 1");
    w32::ClearInput();
    SCI_CloseSession();
    return 0;
}
