// Asking for bytes another thread last touched before they are used: the lab's threads hand
// frames to each other, and a frame's cache lines come from the other thread's core, which
// takes long enough to be worth starting while the frame before is worked on. A write to a
// line another core holds waits for it too, and holds up the next atomic operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lab {

constexpr uintptr_t kCacheLine = 64;

// Every line the bytes touch, for reading.
inline void PrefetchForReading(const void* bytes, size_t count) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    for (uintptr_t line = start & ~(kCacheLine - 1); line < start + count; line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 3);
}

// Every line the bytes touch, for writing: the lines are taken from the other cores. The
// compiler's builtin asks x86-64 for a read only, unless built for a later processor.
inline void PrefetchForWriting(void* bytes, size_t count) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    for (uintptr_t line = start & ~(kCacheLine - 1); line < start + count; line += kCacheLine) {
#if defined(__x86_64__)
        asm volatile("prefetchw %0" : : "m"(*reinterpret_cast<const char*>(line)));
#else
        __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
#endif
    }
}

}  // namespace lab
