// The calling thread's last error, as every call of the layer that fails leaves it.
#pragma once

#include "platform/win32/win32_types.h"

extern "C" {
W32API void SetLastError(DWORD code);
W32API DWORD GetLastError();
}
