/*
 * Takes the calling thread's id from gettid, not from pthreads.
 */
#include "platform/win32/kernel/thread_id.h"

#include <unistd.h>

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(gettid());
}
