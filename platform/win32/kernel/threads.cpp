/*
 * Starts threads and reports their exit codes through a waitable object shared by the handle and
 * the running thread. The new thread first hands that object to EndWithThisThread, whose
 * thread-local record signals it on destruction, so a wait on the handle ends at thread teardown,
 * not when the start routine returns.
 */
#include <future>
#include <thread>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/kernel/thread_id.h"

namespace w32 {
namespace {

class Thread : public EndingObject {
  public:
    static constexpr HandleType kType = HandleType::Thread;
    Thread() : EndingObject(kType) {}
};

struct ThreadEnd {
    std::shared_ptr<EndingObject> object;
    DWORD exit_code = 0;
    ~ThreadEnd() {
        if (!object)
            return;
        // The guard is released before the object member is destroyed, so a last reference dropped
        // here frees the object outside the dispatcher lock.
        std::lock_guard guard(DispatcherLock());
        object->End(exit_code);
    }
};

}  // namespace

DWORD& EndWithThisThread(std::shared_ptr<EndingObject> object) {
    thread_local ThreadEnd end;
    end.object = std::move(object);
    return end.exit_code;
}

}  // namespace w32

using namespace w32;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD thread_id) {
    // Any other flag, such as CREATE_SUSPENDED, is refused before a thread exists.
    if (!start || (flags & ~STACK_SIZE_PARAM_IS_A_RESERVATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    try {
        std::thread([thread, start, parameter, started = std::move(started)]() mutable {
            DWORD& exit_code = EndWithThisThread(std::move(thread));
            // Sent before start runs, so CreateThread waits for the thread to begin, not for its
            // routine to finish.
            started.set_value(GetCurrentThreadId());
            exit_code = start(parameter);
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD tid = id.get();
    if (thread_id)
        *thread_id = tid;
    return IssueHandle(thread);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code) {
    std::shared_ptr<Thread> thread = FindObject<Thread>(handle);
    if (!thread || !exit_code) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(DispatcherLock());
    *exit_code = thread->exit_code();
    return TRUE;
}
