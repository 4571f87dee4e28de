// Asking for bytes another thread last touched before they are used: the lab's threads hand
// frames to each other, and a frame's cache lines come from the other thread's core, which
// takes long enough to be worth starting while the frame before is worked on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lab {

constexpr size_t kCacheLine = 64;

// For reading.
inline void PrefetchForReading(const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += kCacheLine)
        __builtin_prefetch(bytes + at, 0, 3);
}

// For writing: the lines are taken from the other cores, so that the writes need not wait.
// The compiler's builtin asks x86-64 for a read only, unless built for a later processor.
inline void PrefetchForWriting(uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += kCacheLine) {
#if defined(__x86_64__)
        asm volatile("prefetchw %0" : : "m"(bytes[at]));
#else
        __builtin_prefetch(bytes + at, 1, 3);
#endif
    }
}

}  // namespace lab
