// Registers one of the library's control classes for a module.
#pragma once

#include "platform/win32/windows.h"

namespace uiparts {

// TRUE also when the module has the class already.
BOOL RegisterControlClass(HINSTANCE module, const char* name, WNDPROC procedure);

}  // namespace uiparts
