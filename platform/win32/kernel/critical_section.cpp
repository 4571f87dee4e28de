/*
 * Backs each critical section with a heap-allocated recursive mutex, made by
 * InitializeCriticalSection and freed by DeleteCriticalSection. The owner and recursion fields
 * mirror the mutex's state and are written by the thread that holds it.
 */
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/thread_id.h"

namespace {

std::recursive_mutex& LockOf(LPCRITICAL_SECTION section) {
    return *static_cast<std::recursive_mutex*>(section->lock);
}

void Entered(LPCRITICAL_SECTION section) {
    section->owner = GetCurrentThreadId();
    ++section->recursion;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->lock = new std::recursive_mutex;
    section->owner = 0;
    section->recursion = 0;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete static_cast<std::recursive_mutex*>(section->lock);
    section->lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    LockOf(section).lock();
    Entered(section);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    if (!LockOf(section).try_lock())
        return FALSE;
    Entered(section);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    // Unlocking a recursive_mutex that the thread does not own is undefined behaviour, so the
    // process stops here first.
    if (section->owner != GetCurrentThreadId() || section->recursion <= 0) {
        std::fprintf(stderr, "LeaveCriticalSection: thread %u does not hold the section\n",
                     GetCurrentThreadId());
        std::abort();
    }
    // Updated before the unlock, while no other thread can enter. After two enters, the first
    // leave gives 1 and keeps the owner; the second clears it.
    if (--section->recursion == 0)
        section->owner = 0;
    LockOf(section).unlock();
}
