#include "simlogon/auth/sim_worker.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <mutex>

#include "platform/win32/windows.h"
#include "simlogon/auth/auth_engine.h"
#include "simlogon/auth/sim_access.h"
#include "simlogon/auth/udp_transport.h"

namespace {

std::mutex factoryMutex;
SimAccessFactory simFactory;

std::unique_ptr<CSimAccess> MakeSim() {
    std::lock_guard lock(factoryMutex);
    if (simFactory)
        return simFactory();
    return MakeSimSupportAccess();
}

// The IMSI bytes as 16 lowercase hexadecimal characters, up to the first "f".
std::string ImsiDigits(const uint8_t imsi[8]) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += hex[imsi[i] >> 4];
        text += hex[imsi[i] & 0x0F];
    }
    // Bytes starting 12 34 5F give "12345". With no "f" at all, the search returns npos and the 16
    // characters are kept whole.
    return text.substr(0, text.find_first_of("fF"));
}

}  // namespace

void UseSimAccess(SimAccessFactory factory) {
    std::lock_guard lock(factoryMutex);
    simFactory = std::move(factory);
}

CSimWorker::CSimWorker()
    : lock_(CreateMutexA(nullptr, FALSE, nullptr)),
      started_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // The thread is started in the body, once the members are initialised, because Run uses them
    // straight away.
    thread_ = CreateThread(nullptr, 0, &CSimWorker::ThreadMain, this, 0, &threadId_);
    WaitForSingleObject(started_, INFINITE);
}

CSimWorker::~CSimWorker() {
    Stop();
    CloseHandle(started_);
    CloseHandle(lock_);
}

void CSimWorker::Stop() {
    if (!thread_)
        return;
    stopping_ = true;
    // A GSM job without its record ends the worker.
    PostThreadMessageA(threadId_, SIMJOB_GSM, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD CSimWorker::ThreadMain(LPVOID self) {
    static_cast<CSimWorker*>(self)->Run();
    return 0;
}

void CSimWorker::Run() {
    MSG message;
    PeekMessageA(&message, nullptr, SIMJOB_IDENTITY, SIMJOB_GSM, PM_NOREMOVE);  // the queue
    SetEvent(started_);
    while (GetMessageA(&message, nullptr, SIMJOB_IDENTITY, SIMJOB_GSM) > 0) {
        auto* job = reinterpret_cast<Job*>(message.lParam);
        if (message.message == SIMJOB_GSM && !job)
            break;
        if (stopping_) {
            delete job;
            continue;
        }
        WaitForSingleObject(lock_, INFINITE);
        try {
            if (message.message == SIMJOB_IDENTITY)
                RunIdentity();
            else
                RunGsm(*job);
        } catch (const CAddressChanged&) {
            addressChanged_ = true;
        }
        ReleaseMutex(lock_);
        delete job;
        if (events_)
            events_->Deliver();
        if (wake_)
            SetEvent(wake_);
    }
    // Jobs still queued are released.
    while (PeekMessageA(&message, nullptr, SIMJOB_IDENTITY, SIMJOB_GSM, PM_REMOVE))
        delete reinterpret_cast<Job*>(message.lParam);
    // The thread's end is waited for when this returns, before its thread-local state goes:
    // its cryptography's is let go here, so that a process ending right after leaks none.
    OPENSSL_thread_stop();
}

void CSimWorker::RunIdentity() {
    auto sim = MakeSim();
    // A factory that returns null counts as no card session: the failure is reported and Close is
    // skipped.
    const int connected = sim ? sim->Connect() : kSimNoCardSession;
    uint8_t imsi[8] = {};
    if (connected == 1 && sim->GetIMSI(imsi) == 0) {
        const std::string digits = ImsiDigits(imsi);
        engine_->IdentityResult(digits, realm_);
    } else {
        engine_->IdentityFailure();
    }
    if (sim && connected != kSimNoCardSession)
        sim->Close();
}

void CSimWorker::RunGsm(const Job& job) {
    auto sim = MakeSim();
    const int connected = sim ? sim->Connect() : kSimNoCardSession;
    uint8_t kc[8] = {};
    uint8_t sres[4] = {};
    // A RAND of fewer than 16 bytes, say 12, arrives with count 12 and is reported as a failure
    // without being run on the card.
    if (connected == 1 && job.count == 16 && sim->GSMAlgorithm(job.rand, kc, sres) == 0)
        engine_->GsmResult(job.index, kc, sres);
    else
        engine_->GsmFailure(job.index);
    if (sim && connected != kSimNoCardSession)
        sim->Close();
}

void CSimWorker::Post(UINT number, Job* job) {
    // A posted job belongs to Run, which deletes it; a refused one is still owned here. The
    // identity job is null, which delete ignores.
    if (!PostThreadMessageA(threadId_, number, 0, reinterpret_cast<LPARAM>(job)))
        delete job;
}

void CSimWorker::QueueIdentity() {
    Post(SIMJOB_IDENTITY, nullptr);
}

void CSimWorker::QueueGsm(uint32_t index, ByteView rand) {
    auto* job = new Job;
    job->index = index;
    // The count is capped at the room in the job, so a longer RAND is cut to its first 16 bytes.
    job->count = static_cast<uint32_t>(std::min(rand.size(), sizeof job->rand));
    std::copy_n(rand.begin(), job->count, job->rand);
    Post(SIMJOB_GSM, job);
}
