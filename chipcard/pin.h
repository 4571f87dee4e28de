// PIN management: the outcome of the last PIN operation and the six operations that bring the
// card into the wanted PIN state, asking the user in the library's dialogs when needed. Each
// expects an open session; those that close it on a cancel say so.
#pragma once

#include <cstdint>

#include "chipcard/chipcard_api.h"

// SC_PinStatus values.
constexpr int32_t SC_PIN_INITIAL = 1;
constexpr int32_t SC_PIN_NOT_REQUIRED = 2;
constexpr int32_t SC_PIN_NOT_GIVEN = 3;
constexpr int32_t SC_PIN_VERIFIED = 4;
constexpr int32_t SC_PIN_UNBLOCK_CANCELLED = 5;
constexpr int32_t SC_PIN_CARD_BLOCKED = 6;

// Any component closes an open PIN dialog, as if the user cancelled it, by publishing
// WM_CLOSE under this name and topic on the message bus: the dialogs subscribe their windows.
#define SC_PIN_BUS_TOPIC "comm"
#define SC_PIN_BUS_MESSAGE "S/C enter PIN"

// Each returns 1 on success, 0 on failure.
// Makes sure the card has its PIN: not asked for, the PIN known, or typed in the PIN dialog
// (the unblock dialog once no tries are left). Closes the session when the user cancels.
CHIPCARD_API int SCPinUnlockPin();
// Forgets the PIN given in this process; sends nothing to the card.
CHIPCARD_API int SCPinLockPin();
// The change dialog, after the PIN was given in this process. Closes the session on a cancel.
CHIPCARD_API int SCPinChangePin();
// The unblock dialog with the PUK. Closes the session on a cancel.
CHIPCARD_API int SCPinPukChangePin();
// Switches the card's PIN request on, with the PIN typed in the PIN dialog.
CHIPCARD_API int SCPinEnablePin();
// Switches the PIN request off with the PIN known (GSM SIM only).
CHIPCARD_API int SCPinDisablePin();
