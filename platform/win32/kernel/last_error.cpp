/*
 * Keeps one error code per thread, ERROR_SUCCESS until first set.
 */
#include "platform/win32/kernel/last_error.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}

void SetLastError(DWORD code) {
    last_error = code;
}

DWORD GetLastError() {
    return last_error;
}
