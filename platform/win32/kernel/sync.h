// Kernel objects and waits: CloseHandle, threads, events, mutexes, the wait functions, Sleep,
// critical sections and the interlocked operations. Every timeout runs on the layer's clock.
#pragma once

#include "platform/win32/win32_types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x10000;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// The kernel's lock for a short stretch of code on one thread; recursive as Windows' is.
// InitializeCriticalSection makes its lock, DeleteCriticalSection frees it.
struct CRITICAL_SECTION {
    void* lock;
    DWORD owner;  // the owning thread's id, 0 when free
    LONG recursion;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
// Closes a thread, event, mutex, file or process handle; any other number fails with
// ERROR_INVALID_HANDLE. An object lives on while a wait still holds it.
W32API BOOL CloseHandle(HANDLE object);

// Starts start(parameter) on a new thread (flags 0 or STACK_SIZE_PARAM_IS_A_RESERVATION; the
// stack size is the system's). The id is the thread's GetCurrentThreadId. The handle is
// signalled when the routine has returned; its result is the exit code.
W32API HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack_size,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD thread_id);
W32API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// Unnamed events only: a name fails with ERROR_INVALID_PARAMETER.
W32API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                           LPCSTR name);
W32API BOOL SetEvent(HANDLE event);
W32API BOOL ResetEvent(HANDLE event);

// Unnamed mutexes only. A mutex is owned by one thread, which may take it again; each wait
// that took it needs its ReleaseMutex. ReleaseMutex by another thread fails with
// ERROR_NOT_OWNER. A mutex whose owner thread ends is abandoned: the next wait takes it with
// WAIT_ABANDONED_0 + n.
W32API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initial_owner, LPCSTR name);
W32API BOOL ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0 + n for the first signalled object (all of them with wait_all; WAIT_ABANDONED_0
// + n for an abandoned mutex), WAIT_TIMEOUT
// when timeout milliseconds of the layer's clock passed first, WAIT_FAILED with the last error
// for a bad handle (ERROR_INVALID_HANDLE) or count (ERROR_INVALID_PARAMETER). Taking an
// auto-reset event resets it, so one waiter wakes per SetEvent.
W32API DWORD WaitForSingleObject(HANDLE object, DWORD timeout);
W32API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all,
                                    DWORD timeout);
W32API void Sleep(DWORD milliseconds);

W32API void InitializeCriticalSection(LPCRITICAL_SECTION section);
W32API void DeleteCriticalSection(LPCRITICAL_SECTION section);
W32API void EnterCriticalSection(LPCRITICAL_SECTION section);
W32API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section the thread does not hold stops the program with a message.
W32API void LeaveCriticalSection(LPCRITICAL_SECTION section);
}

// Each returns the new value, except the exchanges, which return the old one.
inline LONG InterlockedIncrement(LONG volatile* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

namespace w32 {
// As WaitForMultipleObjects, with one more source: WAIT_OBJECT_0 + count when descriptor
// (if not -1) is readable first. For waits that also watch a queue of the caller's.
W32API DWORD WaitForObjectsOrDescriptor(DWORD count, const HANDLE* objects, BOOL wait_all,
                                        DWORD timeout, int descriptor);
}  // namespace w32
