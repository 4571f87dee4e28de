// Moments and spans of the UTC clock in seconds and microseconds, as the protocol keeps them.
// Now() reads the layer's one clock, so that tests can step it.
#pragma once

#include <cstdint>

struct UtcTime {
    int64_t seconds = 0;
    uint32_t microseconds = 0;  // always below 1000000

    static UtcTime Now();
    static UtcTime FromMicroseconds(int64_t total);
    int64_t TotalMicroseconds() const { return seconds * kMicrosecondsPerSecond + microseconds; }

    static constexpr int64_t kMicrosecondsPerSecond = 1000000;
};

inline bool operator==(const UtcTime& a, const UtcTime& b) {
    return a.seconds == b.seconds && a.microseconds == b.microseconds;
}
inline bool operator<=(const UtcTime& a, const UtcTime& b) {
    return a.TotalMicroseconds() <= b.TotalMicroseconds();
}
