// The module window (dialog 108): a tab control with the four pages General, Smart Card,
// Access Points (Stations in an ad hoc network) and History.
#pragma once

#include "platform/win32/windows.h"

namespace linkview {

// The module window as a child of parent, not yet shown; null when it cannot be made.
HWND CreateModuleWindow(HWND parent);

// The pages, each a child dialog of the module window.
HWND CreateGeneralPage(HWND owner);
HWND CreateSmartCardPage(HWND owner);
HWND CreateAccessPointsPage(HWND owner);
HWND CreateHistoryPage(HWND owner);
// The Access Points page's heading and explanation for the network kind.
void SetAccessPointsKind(HWND page, bool adHoc);

// Sets the bold font on a page's heading.
void SetHeadingFont(HWND page, int headingId);

}  // namespace linkview
