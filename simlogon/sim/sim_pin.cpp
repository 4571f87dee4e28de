// The five PIN operations: one command each, no selection first, the status word written
// back into the caller's buffer.
#include <algorithm>
#include <cstring>

#include "chipcard/secret.h"
#include "simlogon/sim/sim_bytes.h"
#include "simlogon/sim/sim_support.h"

using namespace simlogon::sim;

namespace {

// A PIN text as the card takes it: its characters, then FF. A text beyond 8 characters does
// not fit the field and is refused rather than cut, so that the card never judges (and
// counts) a PIN the caller did not give.
bool padPin(const unsigned char* text, uint8_t* code) {
    if (!text)
        return false;
    const size_t length = strnlen(reinterpret_cast<const char*>(text), kCodeBytes + 1);
    if (length > size_t(kCodeBytes))
        return false;
    std::fill_n(code, kCodeBytes, 0xFF);
    std::copy_n(text, length, code);
    return true;
}

}  // namespace

unsigned long CSimSupport::PinCommand(uint8_t ins, const unsigned char* first, bool firstIsText,
                                      const unsigned char* second, uint8_t* statusOut) {
    uint8_t codes[2 * kCodeBytes];
    const int length = second ? 2 * kCodeBytes : kCodeBytes;
    bool framed = first && (second == nullptr || padPin(second, codes + kCodeBytes));
    if (framed && firstIsText)
        framed = padPin(first, codes);
    else if (framed)
        std::copy_n(first, kCodeBytes, codes);
    unsigned long result = kInvalidParameter;
    uint8_t answer[2] = {};
    int received = 0;
    if (framed) {
        const uint8_t p2 = ins == kUnblockChv ? 0 : kChv1;
        result = SendCommand(ins, 0, p2, length, codes, -1, &received, answer);
    }
    chipcard::Overwrite(codes, sizeof codes, 0xFF);
    LastError = static_cast<uint32_t>(result);
    if (result == 0 && received == 2)
        std::copy_n(answer, 2, statusOut);
    return result;
}

unsigned long CSimSupport::VerifyPIN(unsigned char* pin) {
    return PinCommand(kVerifyChv, pin, true, nullptr, pin);
}

unsigned long CSimSupport::EnablePIN(unsigned char* pin) {
    return PinCommand(kEnableChv, pin, true, nullptr, pin);
}

unsigned long CSimSupport::DisablePIN(unsigned char* pin) {
    return PinCommand(kDisableChv, pin, true, nullptr, pin);
}

unsigned long CSimSupport::ChangePIN(unsigned char* oldPin, unsigned char* newPin) {
    return PinCommand(kChangeChv, oldPin, true, newPin, oldPin);
}

unsigned long CSimSupport::VerifyPUK(unsigned char* puk, unsigned char* newPin) {
    return PinCommand(kUnblockChv, puk, false, newPin, newPin);
}
