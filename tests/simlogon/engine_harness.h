// The engine between the network agent on loopback and a scripted SIM, driven as the protocol
// thread drives it, on the layer's manual clock. The agent binds an address of 127/8 of its own
// on port 1340, so that runs beside each other never hear each other.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "emulator/agent/network_agent.h"
#include "emulator/sim/gsm_algorithm.h"
#include "platform/win32/kernel/clock.h"
#include "simlogon/auth/auth_engine.h"
#include "simlogon/auth/random_source.h"
#include "tests/simlogon/udp_peer.h"

using emulator::agent::AgentBehaviour;
using emulator::agent::AgentPhase;
using emulator::agent::Heard;

struct PostedEvent {
    uint32_t code;
    uint32_t value;
    bool operator==(const PostedEvent&) const = default;
};

// Fixed figures, so that tests can count on when a timer falls due; only the address to solicit
// differs from run to run.
inline ProtocolTimings DefaultTimings(uint32_t solicitAddress) {
    ProtocolTimings t;
    t.solicitInterval = 5;
    t.maxSolicitInterval = 600;
    t.simTimeout = 300;
    t.idRetrTimeout = 5;
    t.maxIdRetr = 5;
    t.startRetrTimeout = 8;
    t.maxStartRetr = 5;
    t.chalRetrTimeout = 5;
    t.maxChalRetr = 5;
    t.locRegRetrTimeout = 4;
    t.maxLocRegRetr = 7;
    t.defSimKeyLifetime = 14400;
    t.reauthTime = 120;
    t.defRegLifetime = 60;
    t.regRefrTime = 30;
    t.solicitAddress = solicitAddress;
    return t;
}

// Plays both partners the engine calls back, the SIM's job queue and the stay-connected question,
// so the engine runs on the test's thread alone. A test checks Ready first, since the other
// methods use agent and transport unchecked, then drives the engine and reads the outcome from
// TakeEvents.
class EngineHarness : public CSimJobQueue, public CStayConnectedQuestion {
  public:
    static constexpr int64_t kStartUtc = 1'700'000'000'000'000;

    explicit EngineHarness(AgentBehaviour behaviour = {}) {
        w32::UseManualClock(kStartUtc);
        // The agent gets this same subscriber, so the triplets computed in RunSimJob agree with
        // those it expects.
        subscriber_.imsi = "262011234567890";
        subscriber_.ki = {0x46, 0x5B, 0x5C, 0xE8, 0xB1, 0x99, 0xB4, 0x9F,
                          0xAA, 0x5F, 0x0A, 0x2E, 0xE2, 0x38, 0xA6, 0xBC};
        std::random_device random;
        for (int attempt = 0; attempt < 20 && !agent; ++attempt) {
            // The random part fills the two middle bytes: a remainder of 0x0102 becomes 0x0104 and
            // gives 0x7F010401, which is 127.1.4.1.
            const uint32_t host = 0x7F000000u | ((random() % 0xFFFF) + 2) << 8 | 1u;
            emulator::agent::AgentOptions options;
            char dotted[16];
            std::snprintf(dotted, sizeof dotted, "127.%u.%u.%u", host >> 16 & 0xFF,
                          host >> 8 & 0xFF, host & 0xFF);
            options.address = dotted;
            options.subscribers = {subscriber_};
            // Copied, not moved, because a further attempt may need it again.
            options.behaviour = behaviour;
            std::string error;
            agent = emulator::agent::NetworkAgent::Start(std::move(options), error);
        }
        timings = DefaultTimings(agent ? agent->BoundAddress() : 0);
        transport = CUdpTransport::Make(Dotted("127.0.0.1"));
        engine.SetTransport(transport.get());
        // Any handle but null will do: the posting function below ignores it and records the
        // event.
        events.SetWindow(reinterpret_cast<HWND>(1));
        buffer_ = CAuthMessage::Make(kReceiveBufferBytes);
    }
    ~EngineHarness() override {
        // The engine lets go of the transport while both still exist, and the associations are
        // deleted while the timer list they use is alive.
        engine.SetTransport(nullptr);
        associations.DeleteAll();
        timers.CancelAll();
        w32::UseRealClock();
    }

    bool Ready() const { return agent && transport; }

    // Runs everything that follows from what was done: the agent's answers and the SIM's.
    void Settle() {
        for (;;) {
            // Waiting for the agent first means its answer has been sent before the socket is
            // read; otherwise the loop could end too early.
            agent->WaitIdle();
            if (transport->Receive(*buffer_) > 0) {
                // A millisecond on the way, so that no two requests share an identification.
                w32::AdvanceClock(1);
                engine.Receive(*buffer_);
                continue;
            }
            // Datagrams go before SIM jobs. A GSM job without an answer left stays at the front
            // and holds back whatever is queued behind it, while simAnswers set to false holds
            // back identity jobs too.
            if (!jobs_.empty() && simAnswers &&
                (jobs_.front().number == SIMJOB_IDENTITY || gsmAnswersLeft > 0)) {
                w32::AdvanceClock(1);
                RunSimJob();
                continue;
            }
            break;
        }
        events.Deliver();
    }

    // Moves the clock on by seconds, running each timer when it falls due.
    void Advance(double seconds) {
        uint64_t left = static_cast<uint64_t>(seconds * 1000);
        for (;;) {
            const auto next = timers.TimeToNext();
            // Rounded up to whole milliseconds: 1500 microseconds become 2. Rounding down would
            // stop the clock just short of the timer, and RunDue would find nothing due.
            const uint64_t step =
                next ? static_cast<uint64_t>(next->TotalMicroseconds() + 999) / 1000 : left;
            if (step > left)
                break;
            w32::AdvanceClock(step);
            left -= step;
            timers.RunDue();
            // The milliseconds that Settle adds are not taken off what is left, so the clock ends
            // slightly further on than asked when messages were exchanged.
            Settle();
            if (!next)
                break;
        }
        w32::AdvanceClock(left);
        timers.RunDue();
        Settle();
    }

    void Start() {
        engine.Reset();
        Settle();
    }
    void LogOn() {
        Start();
        engine.Connect();
        Settle();
    }
    void Cancel() {
        events.RequestCancel();
        engine.Cancel();
        Settle();
    }

    // Empties the list as it returns it, so each call gives only the events since the last one.
    std::vector<PostedEvent> TakeEvents() { return std::exchange(posted, {}); }

    // CSimJobQueue
    void QueueIdentity() override { jobs_.push_back({SIMJOB_IDENTITY, 0, {}}); }
    void QueueGsm(uint32_t index, ByteView rand) override {
        // The bytes are copied because the job runs later, in Settle, when the caller's view may
        // no longer be valid.
        jobs_.push_back({SIMJOB_GSM, index, std::vector<uint8_t>(rand.begin(), rand.end())});
    }
    // CStayConnectedQuestion
    bool WaitForAnswer() override {
        // Answers at once from stayAnswer: the test and the engine share a thread, so really
        // waiting would never end.
        ++questions;
        return stayAnswer;
    }

    std::vector<PostedEvent> posted;
    CEventNotifier events{[this](HWND, UINT message, WPARAM code, LPARAM value) {
        if (message == WM_AUTH_EVENT)
            posted.push_back({static_cast<uint32_t>(code), static_cast<uint32_t>(value)});
        return TRUE;
    }};
    // The order of these members matters: the engine is constructed from the ones above it and so
    // is destroyed before them.
    CTimerList timers;
    CSecurityAssociationTable associations{timers};
    ProtocolTimings timings;
    std::unique_ptr<emulator::agent::NetworkAgent> agent;
    std::unique_ptr<CUdpTransport> transport;
    CAuthEngine engine{{timings, timers, associations, events, *this, *this, RandomFill}};
    std::string realm = "operator.example";
    bool simAnswers = true;
    bool simFails = false;
    unsigned gsmAnswersLeft = ~0u;
    bool stayAnswer = true;
    int questions = 0;

  private:
    struct Job {
        uint32_t number;
        uint32_t index;
        std::vector<uint8_t> rand;
    };

    void RunSimJob() {
        const Job job = jobs_.front();
        // Taken off the queue before the engine is called, because the engine may queue its next
        // job from within that call.
        jobs_.pop_front();
        if (job.number == SIMJOB_IDENTITY) {
            if (simFails)
                engine.IdentityFailure();
            else
                engine.IdentityResult(subscriber_.imsi, realm);
            return;
        }
        // Failures use up an answer as well; identity jobs have returned above and do not count.
        --gsmAnswersLeft;
        if (simFails) {
            engine.GsmFailure(job.index);
            return;
        }
        // A queued RAND may have at most 16 bytes; a shorter one is filled up with zeros.
        std::array<uint8_t, 16> rand{};
        std::copy(job.rand.begin(), job.rand.end(), rand.begin());
        const auto triplet =
            emulator::sim::runGsmAlgorithm(subscriber_.algorithm, subscriber_.ki, rand);
        engine.GsmResult(job.index, triplet.kc, triplet.sres);
    }

    emulator::agent::Subscriber subscriber_;
    std::deque<Job> jobs_;
    std::unique_ptr<CAuthMessage> buffer_;
};
