// chipcard's own resources: its texts, its dialogs and their controls, its icon.
#pragma once

#include "platform/win32/win32_types.h"

namespace chipcard {

// The library's module instance (null before the library was attached).
HINSTANCE Module();

// Texts of the string table.
constexpr int kTextReading = 1;
constexpr int kTextOpening = 2;
constexpr int kTextWriting = 3;
constexpr int kTextPinBlocked = 4;
constexpr int kTextCaption = 5;
constexpr int kTextAttemptsLeft = 6;
constexpr int kTextNotIdentical = 7;
constexpr int kTextCardBlocked = 8;
constexpr int kTextPinTooLong = 9;
constexpr int kTextOldPinWrong = 10;

// Dialogs.
constexpr int kStatusDialog = 102;
constexpr int kPinDialog = 103;
constexpr int kUnblockDialog = 104;
constexpr int kChangeDialog = 105;

// The progress window's icon.
constexpr int kStatusIcon = 102;

// Controls of the progress window.
constexpr int kStatusProgress = 1000;
constexpr int kStatusText = 1001;

// Controls of the PIN dialogs.
constexpr int kAttemptsLine = 1000;
constexpr int kNewPinField = 1001;  // change dialog
constexpr int kOldPinField = 1002;  // change dialog
constexpr int kChangeConfirmField = 1003;
constexpr int kPukField = 1004;         // unblock dialog
constexpr int kPinField = 1005;         // PIN dialog
constexpr int kUnblockPinField = 1006;  // unblock dialog
constexpr int kUnblockConfirmField = 1007;

}  // namespace chipcard
