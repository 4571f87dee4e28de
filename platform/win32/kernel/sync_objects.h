// The layer's waitable objects, shared by the kernel family and Winsock. Every state change and
// every check of a wait happens under the dispatcher lock; each object also has a descriptor
// that is readable while it may be signalled, so a wait sleeps in poll and wakes for any.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/winsock/winsock_numbers.h"

namespace w32 {

std::mutex& DispatcherLock();

// An eventfd that is readable while raised.
class WakeFlag {
  public:
    WakeFlag();
    ~WakeFlag();
    WakeFlag(const WakeFlag&) = delete;
    WakeFlag& operator=(const WakeFlag&) = delete;
    void Raise();
    void Lower();
    int descriptor() const { return fd_; }

  private:
    int fd_;
};

class Waitable : public KernelObject {
  public:
    using KernelObject::KernelObject;
    // With the dispatcher lock held. Whether thread could take the object now, and taking it.
    virtual bool Signalled(DWORD thread) = 0;
    virtual void Take(DWORD thread) = 0;
    // Whether the object was left by a thread that ended while it held it (a mutex), which the
    // next Take clears.
    virtual bool Abandoned() const { return false; }
    // Readable while the object may be signalled for thread.
    virtual int WakeDescriptor(DWORD thread) const = 0;
    // With the dispatcher lock held: descriptors whose readiness may signal the object.
    virtual void AddSources(std::vector<int>& /*descriptors*/) {}
    // With the dispatcher lock held: thread starts or ends a wait that takes the first signalled
    // of its objects (an object handed over in order keeps its waiters in a queue and raises
    // wake when the object is handed to that thread).
    virtual void AddWaiter(DWORD /*thread*/, WakeFlag& /*wake*/) {}
    virtual void RemoveWaiter(DWORD /*thread*/) {}
};

// How many threads stand in a mutex's waiter queue (0 for any other handle).
W32API size_t MutexWaiters(HANDLE mutex);

// How many times the calling thread's waits have slept and woken again.
W32API uint64_t WaitWakeups();

// A thread's or a process's object: signalled once its thread has ended, with its exit code.
class EndingObject : public Waitable {
  public:
    using Waitable::Waitable;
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

// Ends the object as the last of the calling thread's own state goes, as a thread's handle is
// signalled only once it has ended entirely. Called first on a new thread, it makes the
// thread's first thread-local object, so the last destroyed: after those of its message queue
// and windows, of the mutexes it holds (abandoned) and of the program's. Answers where the
// thread puts its exit code.
DWORD& EndWithThisThread(std::shared_ptr<EndingObject> object);

// A socket's network events selected onto an event (WSAEventSelect). FD_READ is recorded
// when the socket is readable and then not again until a receive re-enables it.
struct SocketSelection {
    int fd;
    long events;  // FD_READ, ...
    long recorded = 0;
    bool read_enabled = true;
};

class Event : public Waitable {
  public:
    static constexpr HandleType kType = HandleType::Event;
    Event(bool manual_reset, bool signalled);
    bool Signalled(DWORD thread) override;
    void Take(DWORD thread) override;
    int WakeDescriptor(DWORD) const override { return flag_.descriptor(); }
    void AddSources(std::vector<int>& descriptors) override;
    // With the dispatcher lock held.
    void Set();
    void Reset();
    // Records what selected sockets are ready for; sets the event when one is.
    void PollSelections();

    std::vector<std::shared_ptr<SocketSelection>> selections;

  private:
    const bool manual_reset_;
    bool signalled_;
    WakeFlag flag_;
};

}  // namespace w32
