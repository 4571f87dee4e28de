// CSimWorker: the engine lock, the realm, and the thread that runs the SIM jobs one at a time
// from its thread message queue (filtered to the two job numbers), each under the engine lock,
// signalling the wake event after each.
#pragma once

#include <atomic>
#include <string>

#include "platform/win32/win32_types.h"
#include "simlogon/auth/sim_jobs.h"

class CAuthEngine;
class CEventNotifier;

class CSimWorker : public CSimJobQueue {
  public:
    CSimWorker();
    // Stop, if not done yet.
    ~CSimWorker() override;
    CSimWorker(const CSimWorker&) = delete;
    CSimWorker& operator=(const CSimWorker&) = delete;

    HANDLE EngineLock() const { return lock_; }
    void SetRealm(std::string realm) { realm_ = std::move(realm); }
    void SetWakeEvent(HANDLE wake) { wake_ = wake; }
    // The engine the jobs report to and the notifier whose events follow each job.
    void Attach(CAuthEngine* engine, CEventNotifier* events) {
        engine_ = engine;
        events_ = events;
    }
    // Set when a send of a job found the local address changed; the protocol thread takes it.
    std::atomic<bool>& AddressChanged() { return addressChanged_; }

    // Ends the worker thread once the job it runs is done; the jobs queued behind it are
    // released without running, so that none reports to an engine that goes next.
    void Stop();

    void QueueIdentity() override;
    void QueueGsm(uint32_t index, ByteView rand) override;

  private:
    struct Job {
        uint32_t index = 0;
        uint8_t rand[16] = {};
        uint32_t count = 0;
    };
    static DWORD ThreadMain(LPVOID self);
    void Run();
    void RunIdentity();
    void RunGsm(const Job& job);
    void Post(UINT number, Job* job);

    HANDLE lock_;
    std::string realm_;
    HANDLE wake_ = nullptr;
    CAuthEngine* engine_ = nullptr;
    CEventNotifier* events_ = nullptr;
    std::atomic<bool> addressChanged_{false};
    std::atomic<bool> stopping_{false};
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE started_;
};
