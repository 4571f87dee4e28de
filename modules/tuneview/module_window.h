// The container (dialog 108): a tab control with the pages General, Personal Keys and
// Advanced.
#pragma once

#include "platform/win32/windows.h"

namespace tuneview {

// The container as a child of parent, not yet shown; null when it cannot be made.
HWND CreateModuleWindow(HWND parent);

// A page of the module: dialog resource dialog, a child of owner.
HWND CreatePage(int dialog, HWND owner, DLGPROC procedure);

HWND CreateGeneralPage(HWND owner);
HWND CreatePersonalKeysPage(HWND owner);
HWND CreateAdvancedPage(HWND owner);

}  // namespace tuneview
