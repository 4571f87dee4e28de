// What the General and Advanced pages share: their check boxes as a table of keys of
// "Global Settings", the Apply and Restore buttons, and the confirmation before Apply.
#pragma once

#include <span>

#include "outside/corekit/tdbase.h"
#include "platform/win32/windows.h"

namespace tuneview {

struct CheckBoxKey {
    int control;
    const char* key;
};

// Ticks each box whose value is nonzero (a "Power/Mode" of 2 or 3 shows as power saving on).
void LoadBoxes(HWND page, TDBASE* settings, std::span<const CheckBoxKey> boxes);
// Stores 0 or 1 for each box, in the table's order.
void StoreBoxes(HWND page, TDBASE* settings, std::span<const CheckBoxKey> boxes);
bool IsBox(std::span<const CheckBoxKey> boxes, int control);

// Enables or disables Apply and Restore together.
void SetEdited(HWND page, bool edited);
// "Are you sure you want to change the settings?"; true on Yes.
bool ConfirmApply(HWND page);

// The "Global Settings" database; each page asks for it once, when it is created.
TDBASE* GlobalSettings();

}  // namespace tuneview
