#include <future>
#include <thread>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/kernel/thread_id.h"

namespace w32 {
namespace {

class Thread : public Waitable {
  public:
    static constexpr HandleType kType = HandleType::Thread;
    Thread() : Waitable(kType) {}
    bool Signalled(DWORD) override { return ended_; }
    void Take(DWORD) override {}
    int WakeDescriptor(DWORD) const override { return ended_flag_.descriptor(); }

    // With the dispatcher lock held.
    void End(DWORD exit_code) {
        exit_code_ = exit_code;
        ended_ = true;
        ended_flag_.Raise();
    }
    DWORD exit_code() const { return ended_ ? exit_code_ : STILL_ACTIVE; }

  private:
    bool ended_ = false;
    DWORD exit_code_ = 0;
    WakeFlag ended_flag_;
};

// Ends the thread's object as the last of the thread's own state goes, as a thread's handle is
// signalled only once it has ended entirely: made first on the thread, it is its last
// thread-local object destroyed, after those of its message queue and windows, of the mutexes
// it holds (abandoned) and of the program's. A waiter for the thread finds all of them gone.
struct ThreadEnd {
    std::shared_ptr<Thread> thread;
    DWORD exit_code = 0;
    ~ThreadEnd() {
        std::lock_guard guard(DispatcherLock());
        thread->End(exit_code);
    }
};

}  // namespace
}  // namespace w32

using namespace w32;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD thread_id) {
    if (!start || (flags & ~STACK_SIZE_PARAM_IS_A_RESERVATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    try {
        std::thread([thread, start, parameter, started = std::move(started)]() mutable {
            thread_local ThreadEnd end;
            end.thread = std::move(thread);
            started.set_value(GetCurrentThreadId());
            end.exit_code = start(parameter);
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
