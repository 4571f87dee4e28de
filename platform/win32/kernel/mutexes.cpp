#include <algorithm>
#include <deque>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/kernel/thread_id.h"

namespace w32 {
namespace {

class Mutex;

// The mutexes the thread holds; those it still holds when it ends are abandoned.
struct HeldMutexes {
    ~HeldMutexes();
    std::vector<std::weak_ptr<Mutex>> held;
};
thread_local HeldMutexes held_mutexes;

class Mutex : public Waitable, public std::enable_shared_from_this<Mutex> {
  public:
    static constexpr HandleType kType = HandleType::Mutex;
    Mutex() : Waitable(kType) { free_.Raise(); }
    // A free mutex goes to the longest-waiting thread of a wait for any object: a thread that
    // releases it and waits again queues behind those waiting already. A wait for all objects
    // does not queue (it cannot take one object before the others), so it takes a free mutex
    // only while no such thread waits.
    bool Signalled(DWORD thread) override {
        if (owner_ == thread)
            return true;
        return owner_ == 0 && (waiters_.empty() || waiters_.front().thread == thread);
    }
    void AddWaiter(DWORD thread, WakeFlag& wake) override {
        if (std::find_if(waiters_.begin(), waiters_.end(), [thread](const Waiter& w) {
                return w.thread == thread;
            }) != waiters_.end())
            return;
        waiters_.push_back({thread, &wake});
        UpdateWakes();
    }
    void RemoveWaiter(DWORD thread) override {
        std::erase_if(waiters_, [thread](const Waiter& w) { return w.thread == thread; });
        UpdateWakes();
    }
    void Take(DWORD thread) override {
        if (owner_ == 0)
            held_mutexes.held.push_back(weak_from_this());
        owner_ = thread;
        abandoned_ = false;
        ++count_;
        UpdateWakes();
    }
    bool Abandoned() const override { return abandoned_; }
    // A queued thread sleeps on the wake of its own wait, raised only when the mutex is handed
    // to it; any other wait sleeps on free_, raised while the mutex is free and nobody queues.
    int WakeDescriptor(DWORD thread) const override {
        for (const Waiter& waiter : waiters_) {
            if (waiter.thread == thread)
                return waiter.wake->descriptor();
        }
        return free_.descriptor();
    }
    // With the dispatcher lock held.
    bool Release(DWORD thread) {
        if (owner_ != thread || owner_ == 0)
            return false;
        if (--count_ == 0)
            Free(false);
        return true;
    }
    void Free(bool abandoned) {
        owner_ = 0;
        count_ = 0;
        abandoned_ = abandoned;
        UpdateWakes();
        std::erase_if(held_mutexes.held, [this](const std::weak_ptr<Mutex>& m) {
            return m.expired() || m.lock().get() == this;
        });
    }
    DWORD owner() const { return owner_; }
    size_t waiters() const { return waiters_.size(); }

  private:
    struct Waiter {
        DWORD thread;
        WakeFlag* wake;  // the wait's own, alive while the thread queues
    };

    // After every change of owner or queue: wakes the one wait the mutex is handed to, if any.
    // A wait lowers its own wake before it looks, so a raise it has seen costs nothing more.
    void UpdateWakes() {
        const bool handed = owner_ == 0 && !waiters_.empty();
        if (owner_ == 0 && waiters_.empty())
            free_.Raise();
        else
            free_.Lower();
        if (handed)
            waiters_.front().wake->Raise();
    }

    DWORD owner_ = 0;
    LONG count_ = 0;
    bool abandoned_ = false;
    std::deque<Waiter> waiters_;
    WakeFlag free_;
};

HeldMutexes::~HeldMutexes() {
    std::lock_guard guard(DispatcherLock());
    // Moved out first, because Free erases from this same list while the loop runs.
    std::vector<std::weak_ptr<Mutex>> left = std::move(held);
    for (const auto& weak : left) {
        if (std::shared_ptr<Mutex> mutex = weak.lock())
            mutex->Free(true);
    }
}

}  // namespace

size_t MutexWaiters(HANDLE handle) {
    std::shared_ptr<Mutex> mutex = FindObject<Mutex>(handle);
    if (!mutex)
        return 0;
    std::lock_guard guard(DispatcherLock());
    return mutex->waiters();
}

}  // namespace w32

using namespace w32;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
    if (name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mutex = std::make_shared<Mutex>();
    std::lock_guard guard(DispatcherLock());
    if (initial_owner)
        mutex->Take(GetCurrentThreadId());
    return IssueHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
    std::shared_ptr<Mutex> mutex = FindObject<Mutex>(handle);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(DispatcherLock());
    if (!mutex->Release(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
