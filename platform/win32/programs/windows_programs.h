// Programs of ours that stand for Windows programs (process/processes.h): rundll32 and rundll.
//
// rundll32 with "shell32.dll,Control_RunDLL ncpa.cpl" runs the network control panel of
// Windows NT 4 as this system meets it: a window "Network" whose adapter list (control 2012)
// holds the network cards the registry lists under NetworkCards, the selected card's
// description (control 2004), its "Properties" button (control 2003), OK and Cancel. The
// properties of a card are a window of their own, "Adapter Properties", closed by OK; OK on the
// panel asks "Network Settings Change" with Yes (6) and No (7) whether to restart, and the
// panel ends with the answer. Every other library entry rundll32 or rundll is asked to run is
// missing here: the run ends with exit code 1, as rundll's does for a library it cannot load.
#pragma once

#include "platform/win32/win32_types.h"

namespace w32 {

// Registers rundll32.exe and rundll.exe.
W32API void InstallWindowsPrograms();

}  // namespace w32
