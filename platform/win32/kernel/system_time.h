// Time and the process: every reading comes from the layer's clock (clock.h), so a test that
// steps the manual clock steps these too.
#pragma once

#include "platform/win32/win32_types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 is Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
static_assert(sizeof(SYSTEMTIME) == 16);

extern "C" {
// UTC.
W32API void GetSystemTime(LPSYSTEMTIME time);
// UTC in 100-nanosecond units since 1601-01-01, to the microsecond.
W32API void GetSystemTimeAsFileTime(PFILETIME time);
// The local time of the system's time zone.
W32API void GetLocalTime(LPSYSTEMTIME time);
// Milliseconds since the clock's start, wrapping after 49.7 days as on Windows.
W32API DWORD GetTickCount();
W32API DWORD GetCurrentProcessId();
}
