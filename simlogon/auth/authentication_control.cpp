#include "simlogon/auth/authentication_control.h"

#include <openssl/crypto.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/windows.h"
#include "simlogon/auth/auth_engine.h"
#include "simlogon/auth/event_notifier.h"
#include "simlogon/auth/os_family.h"
#include "simlogon/auth/protocol_settings.h"
#include "simlogon/auth/random_source.h"
#include "simlogon/auth/sim_worker.h"
#include "simlogon/auth/udp_transport.h"

namespace {

// CStayConnectedSignal: the caller's answer to the stay-connected question. Made on first use
// and never destroyed.
// While a question waits, the answer returns only once the protocol thread holds the engine
// lock again, so that a request the caller makes after answering finds the answer carried out,
// as it would if the lock had been held throughout.
class CStayConnectedSignal {
  public:
    CStayConnectedSignal()
        : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          taken_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    void Answer(bool stay) {
        stay_ = stay ? 1 : 0;
        SetEvent(event_);
        if (waiting_)
            WaitForSingleObject(taken_, INFINITE);
    }
    // The protocol thread, around its wait.
    void BeginWait() {
        ResetEvent(taken_);
        waiting_ = true;
    }
    void EndWait() {
        waiting_ = false;
        SetEvent(taken_);
    }
    HANDLE Event() const { return event_; }
    bool Stay() const { return stay_ != 0; }

  private:
    HANDLE event_;
    HANDLE taken_;
    std::atomic<bool> waiting_{false};
    volatile uint8_t stay_ = 0;
};

CStayConnectedSignal& StaySignal() {
    static CStayConnectedSignal* signal = new CStayConnectedSignal;
    return *signal;
}

// The process-wide objects: made on first use, destroyed by the destructor of a control.
struct LogonObjects : CStayConnectedQuestion {
    LogonObjects()
        : notifier([](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
              return PostMessageA(window, message, wParam, lParam);
          }) {
        worker.Attach(&engine, &notifier);
    }
    ~LogonObjects() override {
        // The worker goes first: a job it runs reports to the engine and the notifier.
        worker.Stop();
        associations.DeleteAll();
        timers.CancelAll();
    }

    // The engine's question, answered by StayConnected. The engine lock is let go while the
    // answer is awaited: every entry that can run meanwhile (the caller's requests and the SIM's
    // results) does nothing in Deregistering, where the question is asked, so the order of
    // effects stays, and a window thread that needs the lock before it answers can answer.
    // Deactivate ends the wait as an answer not to stay.
    bool WaitForAnswer() override;

    CSimWorker worker;  // its thread starts here, with the engine lock
    CEventNotifier notifier;
    std::unique_ptr<CProtocolSettings> settings;
    ProtocolTimings timings{};
    CTimerList timers;
    CSecurityAssociationTable associations{timers};
    CAuthEngine engine{{timings, timers, associations, notifier, worker, *this, RandomFill}};
    // The control whose protocol thread may be waiting for the answer.
    HANDLE waitingWake = nullptr;
    const LONG* waitingActive = nullptr;
};

std::mutex objectsMutex;
LogonObjects* objects = nullptr;
LocalAddressFinderFactory finderFactory;

LogonObjects& Objects() {
    std::lock_guard lock(objectsMutex);
    if (!objects)
        objects = new LogonObjects;
    return *objects;
}

// Holds the engine lock; on release the events taken meanwhile are posted.
class EngineLock {
  public:
    EngineLock() : objects_(Objects()) {
        WaitForSingleObject(objects_.worker.EngineLock(), INFINITE);
    }
    ~EngineLock() {
        ReleaseMutex(objects_.worker.EngineLock());
        objects_.notifier.Deliver();
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

  private:
    LogonObjects& objects_;
};

bool LogonObjects::WaitForAnswer() {
    HANDLE lock = worker.EngineLock();
    StaySignal().BeginWait();
    ReleaseMutex(lock);
    notifier.Deliver();
    HANDLE waits[] = {StaySignal().Event(), waitingWake};
    bool answered = false;
    while (!answered && waitingActive && *waitingActive)
        answered =
            WaitForMultipleObjects(waitingWake ? 2 : 1, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
    WaitForSingleObject(lock, INFINITE);
    StaySignal().EndWait();
    return answered && StaySignal().Stay();
}

std::unique_ptr<CLocalAddressFinder> MakeFinder() {
    std::lock_guard lock(objectsMutex);
    return finderFactory ? finderFactory() : MakeLocalAddressFinder(ClassifyOs());
}

// Runs an engine step; a send that found the local address changed is taken by the protocol
// thread, from whichever thread it came.
template <typename Step>
void EngineStep(Step step) {
    EngineLock lock;
    try {
        step(Objects());
    } catch (const CAddressChanged&) {
        Objects().worker.AddressChanged() = true;
    }
}

}  // namespace

void UseLocalAddressFinder(LocalAddressFinderFactory factory) {
    std::lock_guard lock(objectsMutex);
    finderFactory = std::move(factory);
}

CAuthenticationControl::CAuthenticationControl()
    : wakeEvent_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), active_(0), running_(0) {}

CAuthenticationControl::~CAuthenticationControl() {
    LogonObjects* gone = nullptr;
    {
        std::lock_guard lock(objectsMutex);
        gone = objects;
    }
    // The SIM jobs stop before the protocol thread is waited for: run meanwhile, the jobs
    // queued would report to the engine that goes with this control, and its messages go out.
    if (gone)
        gone->worker.Stop();
    Deactivate();
    {
        std::lock_guard lock(objectsMutex);
        gone = std::exchange(objects, nullptr);
    }
    delete gone;  // settings, notifier, the worker thread and the engine lock
    CloseHandle(wakeEvent_);
}

void CAuthenticationControl::Initialize(HWND window, bool firstSet, const char* realm) {
    EngineLock lock;
    LogonObjects& o = Objects();
    if (!o.settings)
        o.settings = std::make_unique<CProtocolSettings>();
    o.settings->Load(firstSet);
    o.timings = o.settings->Values();
    o.notifier.SetWindow(window);
    o.worker.SetRealm(realm ? realm : "");
    o.worker.SetWakeEvent(wakeEvent_);
}

void CAuthenticationControl::Activate() {
    if (InterlockedExchange(&active_, 1) == 1)
        return;
    // A protocol thread of an earlier Activate is still ending.
    while (running_)
        Sleep(10);
    ResetEvent(wakeEvent_);
    // Running from here on: a Deactivate that comes before the thread got going waits for it.
    InterlockedExchange(&running_, 1);
    HANDLE thread =
        CreateThread(nullptr, 0, &CAuthenticationControl::ProtocolThreadMain, this, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        InterlockedExchange(&running_, 0);
        InterlockedExchange(&active_, 0);
    }
}

void CAuthenticationControl::Deactivate() {
    InterlockedExchange(&active_, 0);
    SetEvent(wakeEvent_);
    while (running_)
        Sleep(10);
    ResetEvent(wakeEvent_);
}

void CAuthenticationControl::Connect() {
    EngineStep([](LogonObjects& o) { o.engine.Connect(); });
    SetEvent(wakeEvent_);
}

void CAuthenticationControl::Disconnect() {
    EngineStep([](LogonObjects& o) { o.engine.Disconnect(); });
    SetEvent(wakeEvent_);
}

void CAuthenticationControl::Cancel() {
    EngineStep([](LogonObjects& o) {
        o.notifier.RequestCancel();
        o.engine.Cancel();
    });
    SetEvent(wakeEvent_);
}

void CAuthenticationControl::ConfirmReauthentication(bool yes) {
    EngineStep([yes](LogonObjects& o) { o.engine.ConfirmReauthentication(yes); });
    SetEvent(wakeEvent_);
}

void CAuthenticationControl::StayConnected(bool stay) {
    StaySignal().Answer(stay);
}

DWORD CAuthenticationControl::ProtocolThreadMain(LPVOID self) {
    static_cast<CAuthenticationControl*>(self)->ProtocolThread();
    return 0;
}

void CAuthenticationControl::ProtocolThread() {
    LogonObjects& o = Objects();
    std::unique_ptr<CUdpTransport> transport;
    auto closeTransport = [&] {
        EngineLock lock;
        o.engine.SetTransport(nullptr);
        o.associations.DeleteAll();
        transport.reset();
    };
    {
        EngineLock lock;
        o.waitingWake = wakeEvent_;
        o.waitingActive = &active_;
    }
    while (active_) {
        // Find the address, then open the transport on it.
        uint32_t address = 0;
        {
            auto finder = MakeFinder();
            do {
                Sleep(1000);
            } while (active_ && finder->Find(&address) != 0);
        }
        if (!active_)
            break;
        transport = CUdpTransport::Make(address);
        if (!transport)
            continue;
        bool changed = false;
        o.worker.AddressChanged() = false;
        EngineStep([&](LogonObjects& objects) {
            objects.engine.SetTransport(transport.get());
            objects.engine.Reset();
        });
        auto addressChanged = [&] { return changed || o.worker.AddressChanged().exchange(false); };
        while (active_ && !(changed = addressChanged())) {
            DWORD waitMs;
            {
                EngineLock lock;
                waitMs = WaitMilliseconds(o.timers.TimeToNext());
            }
            HANDLE waits[] = {transport->ReadEvent(), wakeEvent_};
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, waitMs);
            if (woke == WAIT_OBJECT_0) {
                EngineStep([&](LogonObjects& objects) {
                    auto datagram = CAuthMessage::Make(kReceiveBufferBytes);
                    if (datagram && transport->Receive(*datagram) > 0)
                        objects.engine.Receive(*datagram);
                });
            }
            EngineStep([](LogonObjects& objects) { objects.timers.RunDue(); });
        }
        if (changed) {
            // Timers stay until the engine is reset on the new transport.
            EngineStep(
                [](LogonObjects& objects) { objects.notifier.Post(AUTHEV_ADDRESS_CHANGED); });
            closeTransport();
        }
    }
    closeTransport();
    {
        EngineLock lock;
        o.waitingWake = nullptr;
        o.waitingActive = nullptr;
    }
    // Nobody joins this thread: its cryptography's thread state is let go before Deactivate
    // can return, so that a process ending right after finds none of it left.
    OPENSSL_thread_stop();
    InterlockedExchange(&running_, 0);
}
