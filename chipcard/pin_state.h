// The PIN state of the process, shared by the PIN operations and their dialogs.
#pragma once

#include <cstdint>

#include "chipcard/session.h"

namespace chipcard {

constexpr int kCodeBytes = 8;  // a PIN, a new PIN or a PUK as the card takes it

// The PIN last typed by the user or set by a change or an unblock, padded as the card takes it.
extern uint8_t SC_PinCode[kCodeBytes];
// 1 once the card accepted SC_PinCode.
extern int32_t SC_PinKnown;

// The bytes after a code's digits: FF on a GSM SIM, 00 on the ISO card.
inline uint8_t CodePadding() {
    return SCI_Type == SCI_TYPE_GSM ? 0xFF : 0x00;
}

}  // namespace chipcard
