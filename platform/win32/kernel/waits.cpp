#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <vector>

#include "platform/win32/kernel/clock.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/sync_objects.h"
#include "platform/win32/kernel/thread_id.h"

namespace w32 {
namespace {

// FindHandle wants a type, so FindWaitable tries these in turn; a waitable type not listed here
// fails with ERROR_INVALID_HANDLE.
constexpr HandleType kWaitableTypes[] = {HandleType::Thread, HandleType::Event, HandleType::Mutex,
                                         HandleType::Process};

std::shared_ptr<Waitable> FindWaitable(HANDLE handle) {
    for (HandleType type : kWaitableTypes) {
        if (std::shared_ptr<KernelObject> object = FindHandle(handle, type))
            return std::dynamic_pointer_cast<Waitable>(object);
    }
    return nullptr;
}

// The deadline of a wait on the layer's clock; a manual clock's steps wake it through a flag.
class Deadline {
  public:
    explicit Deadline(DWORD timeout)
        : infinite_(timeout == INFINITE), ticks_(ClockTicks() + timeout) {
        if (!infinite_)
            watch_ = std::make_unique<ClockWatch>([this] { clock_moved_.Raise(); });
    }
    bool Passed() const {
        return !infinite_ && RealWaitUntil(ticks_) == std::chrono::milliseconds(0);
    }
    // The poll timeout until the deadline must be looked at again (-1: only a wake).
    int PollTimeout() {
        // Lowered before the time left is read: a clock step after this raises the flag again and
        // ends the poll. Lowering it afterwards could wipe out a step that the computed timeout
        // had not seen.
        clock_moved_.Lower();
        if (infinite_)
            return -1;
        std::optional<std::chrono::milliseconds> left = RealWaitUntil(ticks_);
        if (!left)
            return -1;
        // Capped at a minute, which also fits an int. Callers loop, so 150,000 ms on a running
        // clock becomes polls of 60, 60 and 30 seconds.
        return static_cast<int>(std::min<int64_t>(left->count(), 60'000));
    }
    int descriptor() const { return infinite_ ? -1 : clock_moved_.descriptor(); }

  private:
    const bool infinite_;
    const uint64_t ticks_;
    WakeFlag clock_moved_;
    // Declared after the flag its callback raises, so it is destroyed first.
    std::unique_ptr<ClockWatch> watch_;
};

thread_local uint64_t wait_wakeups = 0;

// The thread's wake for the objects that hand themselves to it; a thread waits once at a time.
WakeFlag& OwnWake() {
    thread_local WakeFlag wake;
    return wake;
}

// A wait for any object stands in the waiter queues of its objects from its first look until it
// ends.
class WaiterQueues {
  public:
    WaiterQueues(const std::vector<std::shared_ptr<Waitable>>& objects, DWORD thread)
        : objects_(objects), thread_(thread) {}
    ~WaiterQueues() {
        if (!joined_)
            return;
        std::lock_guard guard(DispatcherLock());
        Leave();
    }
    WaiterQueues(const WaiterQueues&) = delete;
    WaiterQueues& operator=(const WaiterQueues&) = delete;
    // With the dispatcher lock held.
    void Join() {
        if (joined_)
            return;
        for (const auto& object : objects_)
            object->AddWaiter(thread_, OwnWake());
        joined_ = true;
    }
    void Leave() {
        if (!joined_)
            return;
        for (const auto& object : objects_)
            object->RemoveWaiter(thread_);
        joined_ = false;
    }

  private:
    const std::vector<std::shared_ptr<Waitable>>& objects_;
    const DWORD thread_;
    bool joined_ = false;
};

// Under the dispatcher lock: takes what the wait asks for and gives its result, or nothing yet;
// fills sleep_on with the descriptors to sleep on otherwise.
std::optional<DWORD> TryTake(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all,
                             DWORD thread, std::vector<int>& sleep_on) {
    sleep_on.clear();
    bool all = true;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Signalled(thread)) {
            if (!wait_all) {
                DWORD base = objects[i]->Abandoned() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
                objects[i]->Take(thread);
                return base + DWORD(i);
            }
            continue;
        }
        all = false;
        // An object that is signalled already would wake a wait for all at once: sleep only on
        // those that are not.
        sleep_on.push_back(objects[i]->WakeDescriptor(thread));
        objects[i]->AddSources(sleep_on);
    }
    if (wait_all && all) {
        DWORD base = WAIT_OBJECT_0;
        for (const auto& object : objects) {
            if (object->Abandoned())
                base = WAIT_ABANDONED_0;
            object->Take(thread);
        }
        return base;
    }
    return std::nullopt;
}

}  // namespace

DWORD WaitForObjectsOrDescriptor(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout,
                                 int descriptor) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && descriptor < 0) || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<Waitable> object = FindWaitable(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (wait_all && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    const DWORD thread = GetCurrentThreadId();
    Deadline deadline(timeout);
    WaiterQueues queues(objects, thread);
    std::vector<int> sleep_on;
    std::vector<pollfd> descriptors;
    for (;;) {
        {
            std::lock_guard guard(DispatcherLock());
            // Raised under this lock only: a raise after this look wakes the poll below.
            OwnWake().Lower();
            if (!wait_all)
                queues.Join();
            if (std::optional<DWORD> result = TryTake(objects, wait_all, thread, sleep_on)) {
                queues.Leave();
                return *result;
            }
        }
        descriptors.clear();
        if (descriptor >= 0) {
            pollfd own{descriptor, POLLIN, 0};
            if (poll(&own, 1, 0) == 1)
                return WAIT_OBJECT_0 + count;
            descriptors.push_back(own);
        }
        if (deadline.Passed())
            return WAIT_TIMEOUT;
        int poll_timeout = deadline.PollTimeout();
        for (int fd : sleep_on)
            descriptors.push_back({fd, POLLIN, 0});
        if (deadline.descriptor() >= 0)
            descriptors.push_back({deadline.descriptor(), POLLIN, 0});
        poll(descriptors.data(), descriptors.size(), poll_timeout);
        ++wait_wakeups;
    }
}

uint64_t WaitWakeups() {
    return wait_wakeups;
}

}  // namespace w32

using namespace w32;

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout) {
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitForObjectsOrDescriptor(count, handles, wait_all, timeout, -1);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout) {
    return WaitForMultipleObjects(1, &handle, FALSE, timeout);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    Deadline deadline(milliseconds);
    while (!deadline.Passed()) {
        int poll_timeout = deadline.PollTimeout();
        pollfd moved{deadline.descriptor(), POLLIN, 0};
        // An infinite sleep has no descriptor and no timeout, so it polls nothing and does not
        // end.
        poll(&moved, moved.fd >= 0 ? 1 : 0, poll_timeout);
    }
}
