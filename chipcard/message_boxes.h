// The library's message boxes: its own texts under the caption "Orvek W362/W363", and the
// recorded owner of those shown outside a dialog.
#pragma once

#include <string>

#include "platform/win32/user/user.h"

namespace chipcard {

// The owner of later message boxes (none at first).
HWND RecordedOwner();
void RecordOwner(HWND owner);

// Text id of the library's string table.
std::string Text(int id);
// A message box of text id, with MB_OK and the icon and modality in type.
int ShowMessage(HWND owner, int id, UINT type);

}  // namespace chipcard
