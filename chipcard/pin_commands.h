// The card commands and queries of PIN management. Codes are the card's 8 bytes (digits and
// padding). The commands answer 1 when the card accepted, 0 otherwise; a failed selection
// before one leaves SCERR_SELECT as the last error and sends nothing more.
#pragma once

#include <cstdint>

int SCI_VerifyChv(const uint8_t* code);
// Selects the MF (and on the ISO card its directory 0700) first.
int SCI_SelectAndVerifyChv(const uint8_t* code);
int SCI_ChangeChv(const uint8_t* oldCode, const uint8_t* newCode);
int SCI_UnblockChv(const uint8_t* puk, const uint8_t* newCode);
int SCI_EnableChv(const uint8_t* code);
// GSM SIM only: the ISO card refuses without a command sent.
int SCI_DisableChv(const uint8_t* code);

namespace chipcard {
// Selects the MF, and on the ISO card the directory 0700 that holds its PIN; false with
// SCERR_SELECT when a selection failed (logged, when asked, as the unblocking logs it).
bool SelectPinDirectory(bool logged = false);
}  // namespace chipcard

// The PIN tries left (0 also when they cannot be read).
int SCI_ChvTriesLeft();
// The PUK tries left (0 also when they cannot be read).
int SCI_UnblockTriesLeft();
// 1 when the card asks for a PIN.
int SCI_ChvRequired();
