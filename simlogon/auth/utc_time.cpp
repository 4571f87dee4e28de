/*
 * Splits a signed microsecond count so that the microsecond part is never negative, even before
 * second 0.
 */
#include "simlogon/auth/utc_time.h"

#include "platform/win32/kernel/clock.h"

UtcTime UtcTime::Now() {
    return FromMicroseconds(w32::ClockUtcMicroseconds());
}

UtcTime UtcTime::FromMicroseconds(int64_t total) {
    int64_t seconds = total / kMicrosecondsPerSecond;
    int64_t rest = total % kMicrosecondsPerSecond;
    // -1 divides to 0 and -1, which becomes second -1 and 999999.
    if (rest < 0) {
        rest += kMicrosecondsPerSecond;
        --seconds;
    }
    return {seconds, static_cast<uint32_t>(rest)};
}
