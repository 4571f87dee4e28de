// Thread ids as the kernel family hands them out: the Linux thread id, unique while the thread
// runs.
#pragma once

#include "platform/win32/win32_types.h"

extern "C" W32API DWORD GetCurrentThreadId();
