// The calling thread's last error, as the layer's calls leave it.
#pragma once

#include "platform/win32/win32_types.h"

extern "C" {
W32API DWORD GetLastError();
W32API void SetLastError(DWORD error);
}
