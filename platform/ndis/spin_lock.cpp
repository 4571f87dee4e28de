// Spin locks: a word in the miniport's memory holding the owner's token.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/ndis/ndis.h"

namespace {

// The token lives in the thread's static TLS block: every lock operation reads it without a
// call into the dynamic linker.
ULONG threadToken() {
    static std::atomic<ULONG> next{1};
    [[gnu::tls_model("initial-exec")]] static thread_local ULONG token = 0;
    if (token == 0)
        token = next.fetch_add(1);
    return token;
}

[[noreturn]] void lockFault(const char* what) {
    std::fprintf(stderr, "ndis: spin lock %s\n", what);
    std::abort();
}

// Waits for the holder to let go; apart, so that an acquisition that finds the lock free saves
// no registers.
[[gnu::noinline]] void spinUntilTaken(std::atomic_ref<ULONG> word, ULONG me) {
    for (;;) {
        std::this_thread::yield();
        ULONG expected = 0;
        if (word.compare_exchange_weak(expected, me, std::memory_order_acquire))
            return;
    }
}

}  // namespace

extern "C" {

void NdisAllocateSpinLock(PNDIS_SPIN_LOCK SpinLock) {
    SpinLock->SpinLock = 0;
    SpinLock->OldIrql = 0;
}

void NdisFreeSpinLock(PNDIS_SPIN_LOCK SpinLock) {
    if (std::atomic_ref(SpinLock->SpinLock).load() != 0)
        lockFault("freed while held");
}

void NdisAcquireSpinLock(PNDIS_SPIN_LOCK SpinLock) {
    std::atomic_ref word(SpinLock->SpinLock);
    const ULONG me = threadToken();
    if (word.load(std::memory_order_relaxed) == me)
        lockFault("acquired twice by one thread");
    ULONG expected = 0;
    if (!word.compare_exchange_strong(expected, me, std::memory_order_acquire))
        spinUntilTaken(word, me);
}

void NdisReleaseSpinLock(PNDIS_SPIN_LOCK SpinLock) {
    std::atomic_ref word(SpinLock->SpinLock);
    if (word.load(std::memory_order_relaxed) != threadToken())
        lockFault("released by a non-owner");
    word.store(0, std::memory_order_release);
}

}  // extern "C"
