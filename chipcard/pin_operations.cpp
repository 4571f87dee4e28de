// The six PIN operations. Decisions of our own, where the card would otherwise lose tries the
// user never typed: a known PIN that the card refuses is forgotten, and a PIN typed for
// enabling counts as known only once the card accepted it.
#include <algorithm>
#include <optional>

#include "chipcard/card_commands.h"
#include "chipcard/message_boxes.h"
#include "chipcard/pin.h"
#include "chipcard/pin_commands.h"
#include "chipcard/pin_dialogs.h"
#include "chipcard/pin_state.h"
#include "chipcard/resources.h"
#include "chipcard/secret.h"

namespace chipcard {

// AskPin writes the typed code straight in here, before the card has seen it, so these bytes count
// as the card's PIN only while SC_PinKnown is 1.
uint8_t SC_PinCode[kCodeBytes] = {};
int32_t SC_PinKnown = 0;

namespace {

constexpr uint8_t kUsedCopy = 0x55;
constexpr uint8_t kUsedResult = 0x37;
constexpr uint8_t kForgottenFirst = 0x55;
constexpr uint8_t kForgottenThen = 0xAA;

// Call this only after the card has accepted newPin, since it marks the PIN as known. The caller's
// buffer is spent afterwards: it is filled over once copied.
void takeNewPin(uint8_t* newPin) {
    std::copy_n(newPin, kCodeBytes, SC_PinCode);
    Overwrite(newPin, kCodeBytes, kUsedCopy);
    SC_PinKnown = 1;
}

void showPinBlocked() {
    ShowMessage(RecordedOwner(), kTextPinBlocked, MB_ICONERROR);
}

// The PIN tries left as SCPinEnablePin reads them; nothing when they cannot be read.
std::optional<int> enableTriesLeft() {
    // The GSM branch reads the status itself because SCI_ChvTriesLeft answers 0 both for a blocked
    // PIN and for a failed read, and the caller must tell the two apart.
    if (SCI_Type == SCI_TYPE_GSM) {
        SCI_CHVINFO info{};
        if (SCI_GetChvInfo(&info) != 0) {
            SCI_CloseSession();
            return std::nullopt;
        }
        return info.Chv1TriesLeft;
    }
    if (!SelectPinDirectory())
        return std::nullopt;
    return SCI_ChvTriesLeft();
}

}  // namespace
}  // namespace chipcard

using namespace chipcard;

// Tries the cheapest way first: no PIN needed, then the known PIN once, then the dialog, and
// finally the unblocking, whose result becomes this one's.
int SCPinUnlockPin() {
    if (!SCI_ChvRequired()) {
        SC_PinEnabled = 0;
        SC_PinStatus = SC_PIN_NOT_REQUIRED;
        return 1;
    }
    SC_PinEnabled = 1;
    if (SC_PinKnown) {
        if (SCI_SelectAndVerifyChv(SC_PinCode)) {
            SC_PinStatus = SC_PIN_VERIFIED;
            return 1;
        }
        // Forgotten at once, so that the next unlock does not spend another try on the same
        // refused code.
        SC_PinKnown = 0;
    }
    // The count is read from the card again on each pass: after a wrong code at 3 the dialog shows
    // 2, and at 0 the loop ends without asking.
    for (int tries; (tries = SCI_ChvTriesLeft()) > 0;) {
        if (!AskPin(tries, SC_PinCode)) {
            SCI_CloseSession();
            SC_PinStatus = SC_PIN_NOT_GIVEN;
            return 0;
        }
        if (SCI_SelectAndVerifyChv(SC_PinCode)) {
            SC_PinStatus = SC_PIN_VERIFIED;
            SC_PinKnown = 1;
            return 1;
        }
    }
    showPinBlocked();
    return SCPinPukChangePin();
}

// Repeats until the card takes the PUK, the user cancels or no PUK tries are left. A success also
// leaves the new PIN known and verified.
int SCPinPukChangePin() {
    for (;;) {
        const int tries = SCI_UnblockTriesLeft();
        if (tries == 0) {
            SC_PinStatus = SC_PIN_CARD_BLOCKED;
            ShowMessage(RecordedOwner(), kTextCardBlocked, MB_ICONERROR | MB_SYSTEMMODAL);
            return 0;
        }
        // Bytes 0 to 7 receive the PUK, bytes 8 to 15 the new PIN.
        uint8_t result[2 * kCodeBytes];
        if (!AskUnblock(tries, result)) {
            Overwrite(result, sizeof result, kUsedResult);
            SCI_CloseSession();
            SC_PinStatus = SC_PIN_UNBLOCK_CANCELLED;
            return 0;
        }
        uint8_t puk[kCodeBytes], newPin[kCodeBytes];
        std::copy_n(result, kCodeBytes, puk);
        std::copy_n(result + kCodeBytes, kCodeBytes, newPin);
        Overwrite(result, sizeof result, kUsedResult);
        const bool unblocked = SCI_UnblockChv(puk, newPin);
        // The PUK is done with whatever the card answered; the new PIN is still needed for
        // takeNewPin on success.
        Overwrite(puk, sizeof puk, kUsedCopy);
        if (unblocked) {
            takeNewPin(newPin);
            SC_PinStatus = SC_PIN_VERIFIED;
            return 1;
        }
        Overwrite(newPin, sizeof newPin, kUsedCopy);
    }
}

// Needs a known PIN because the dialog compares the typed old one with SC_PinCode. A mistyped old
// PIN is thus refused there and costs no try on the card.
int SCPinChangePin() {
    if (!SC_PinKnown)
        return 0;
    for (;;) {
        uint8_t newPin[kCodeBytes];
        if (!AskChange(SC_PinCode, newPin)) {
            SCI_CloseSession();
            return 0;
        }
        if (SCI_ChangeChv(SC_PinCode, newPin)) {
            takeNewPin(newPin);
            return 1;
        }
        // After a refusal SC_PinCode and SC_PinKnown are unchanged, so the next pass still
        // compares with the old PIN.
        Overwrite(newPin, sizeof newPin, kUsedCopy);
    }
}

// Answers 1 only when this call switched the PIN on; 0 can still come with SC_PIN_VERIFIED.
int SCPinEnablePin() {
    if (SC_PinEnabled) {
        SC_PinStatus = SC_PIN_VERIFIED;
        return 0;
    }
    for (;;) {
        std::optional<int> tries = enableTriesLeft();
        if (!tries)
            return 0;
        if (*tries == 0) {
            showPinBlocked();
            if (!SCPinPukChangePin())
                return 0;
            // The earlier count was 0; the dialog below needs the one that holds after the
            // unblocking.
            tries = enableTriesLeft();
            if (!tries)
                return 0;
        }
        if (!AskPin(*tries, SC_PinCode)) {
            SCI_CloseSession();
            return 0;
        }
        if (SCI_EnableChv(SC_PinCode)) {
            SC_PinKnown = 1;
            SC_PinEnabled = 1;
            SC_PinStatus = SC_PIN_VERIFIED;
            return 1;
        }
        // Enabling was refused, so a verification tells whether the code was wrong. If it passes,
        // the PIN is right and kept, though nothing was enabled.
        if (SCI_SelectAndVerifyChv(SC_PinCode)) {
            SC_PinKnown = 1;
            SC_PinStatus = SC_PIN_VERIFIED;
            return 0;
        }
        // AskPin has replaced the stored code, so a flag left from an earlier PIN must not vouch
        // for this one.
        SC_PinKnown = 0;
    }
}

int SCPinDisablePin() {
    if (!SC_PinEnabled) {
        SC_PinStatus = SC_PIN_NOT_REQUIRED;
        return 0;
    }
    // On an ISO card this answers 0 without a command, and the state below stays as it was.
    if (!SCI_DisableChv(SC_PinCode))
        return 0;
    SC_PinKnown = 0;
    SC_PinEnabled = 0;
    SC_PinStatus = SC_PIN_NOT_REQUIRED;
    return 1;
}

int SCPinLockPin() {
    SC_PinKnown = 0;
    // 55 and AA are complementary bit patterns, so each bit of the code is written as both 0 and
    // 1.
    Overwrite(SC_PinCode, kCodeBytes, kForgottenFirst);
    Overwrite(SC_PinCode, kCodeBytes, kForgottenThen);
    SC_PinStatus = SC_PIN_NOT_GIVEN;
    return 1;
}
