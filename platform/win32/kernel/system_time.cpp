/*
 * Turns readings of the layer's microsecond clock into calendar fields and file times, and its
 * ticks into a 32-bit count. Both calendar calls go through Now, which takes seconds and
 * milliseconds from one reading so that they agree.
 */
#include "platform/win32/kernel/system_time.h"

#include <time.h>
#include <unistd.h>

#include "platform/win32/kernel/clock.h"

namespace {

// Microseconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochMicroseconds = 11644473600LL * 1000000;

void Fill(SYSTEMTIME* time, const tm& parts, int64_t utc_us) {
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    // Before 1970 the remainder is negative: -1,500,000 us gives -500, which becomes 500 ms and
    // fits the -2 that Seconds returns by rounding down.
    int64_t milliseconds = (utc_us / 1000) % 1000;
    time->wMilliseconds = static_cast<WORD>(milliseconds < 0 ? milliseconds + 1000 : milliseconds);
}

time_t Seconds(int64_t utc_us) {
    int64_t seconds = utc_us / 1000000;
    return static_cast<time_t>(utc_us < 0 && utc_us % 1000000 ? seconds - 1 : seconds);
}

// The clock's time, broken down by convert (gmtime_r or localtime_r).
void Now(SYSTEMTIME* time, tm* (*convert)(const time_t*, tm*)) {
    int64_t now = w32::ClockUtcMicroseconds();
    time_t seconds = Seconds(now);
    tm parts{};
    convert(&seconds, &parts);
    Fill(time, parts, now);
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME time) {
    Now(time, gmtime_r);
}

void GetSystemTimeAsFileTime(PFILETIME time) {
    // The shift to 1601 comes first, in microseconds; the factor 10 then makes 100-nanosecond
    // units, split into two 32-bit halves.
    uint64_t units =
        static_cast<uint64_t>(w32::ClockUtcMicroseconds() + kFileTimeEpochMicroseconds) * 10;
    time->dwLowDateTime = static_cast<DWORD>(units);
    time->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

void GetLocalTime(LPSYSTEMTIME time) {
    Now(time, localtime_r);
}

DWORD GetTickCount() {
    return static_cast<DWORD>(w32::ClockTicks());
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}
