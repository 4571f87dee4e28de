// The key dialog (153, "Edit Personal Key") and the key text dialog (156).
#pragma once

#include "outside/corekit/wep_keys.h"
#include "platform/win32/windows.h"

namespace tuneview {

// Edits key; IDOK when the person confirmed valid fields (the key then holds them).
INT_PTR RunKeyDialog(HWND owner, PERSONALWEPKEY* key);

}  // namespace tuneview
