// CAuthEngine: the state machine that logs the user on to the operator's network with the SIM.
// It is driven by the caller's requests, the agent's datagrams, the SIM worker's results, its
// timers and the caller's answers, and reports only through events. Every entry runs under the
// engine lock; a send that finds the local address changed throws CAddressChanged out of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "simlogon/auth/auth_builders.h"
#include "simlogon/auth/auth_message.h"
#include "simlogon/auth/event_notifier.h"
#include "simlogon/auth/protocol_settings.h"
#include "simlogon/auth/reply_acceptance.h"
#include "simlogon/auth/security_association.h"
#include "simlogon/auth/sim_jobs.h"
#include "simlogon/auth/timer_list.h"
#include "simlogon/auth/udp_transport.h"

enum class AuthState {
    Idle = 0,
    Soliciting = 1,
    AgentFound = 2,
    ReadingIdentity = 3,
    IdentitySent = 4,
    StartSent = 5,
    RunningSim = 6,
    ChallengeSent = 7,
    Registering = 8,
    Registered = 9,
    ReauthPending = 10,
    Deregistering = 11,
};

// Each kind is pending at most once.
enum class AuthTimer {
    Solicit,
    SimIdentity,
    IdentityRetry,
    StartRetry,
    SimRun,
    ChallengeRetry,
    RegistrationRetry,
    Expiry,
    Refresh,
    Reauthentication,
    DeregistrationRetry,
};
constexpr size_t kAuthTimerCount = static_cast<size_t>(AuthTimer::DeregistrationRetry) + 1;

constexpr size_t kMostImsiDigits = 16;

// What the engine works with; all of it outlives the engine.
struct AuthEngineServices {
    const ProtocolTimings& settings;
    CTimerList& timers;
    CSecurityAssociationTable& associations;
    CEventNotifier& events;
    CSimJobQueue& simJobs;
    CStayConnectedQuestion& stayConnected;
    RandomFillFunction randomFill;
};

class CAuthEngine {
  public:
    explicit CAuthEngine(const AuthEngineServices& services) : s_(services) {}

    // The transport the engine sends through (none: sends do nothing); the client address of
    // requests is its local address.
    void SetTransport(CUdpTransport* transport) { transport_ = transport; }

    void Reset();
    void Connect();
    void Disconnect();
    void Cancel();
    void ConfirmReauthentication(bool yes);

    // A datagram read from the transport: parsed, and acted on as the parse result says.
    void Receive(CAuthMessage& datagram);

    void IdentityResult(std::string_view digits, std::string_view realm);
    void IdentityFailure();
    void GsmResult(uint32_t index, ByteView kc, ByteView sres);
    void GsmFailure(uint32_t index);

    AuthState State() const { return r_.state; }
    bool Registered() const { return r_.registered; }
    uint16_t GrantedLifetime() const { return r_.grantedLifetime; }
    uint32_t AgentAddress() const { return r_.replies.agentAddress; }
    bool TimerPending(AuthTimer kind) const { return s_.timers.IsPending(Handle(kind)); }

  private:
    struct Records {
        AuthState state = AuthState::Idle;
        bool registered = false;
        uint16_t lifetimeLimit = 0;
        uint16_t advertisedValue = 0;  // recorded, not used
        uint32_t solicitInterval = 0;
        uint32_t currentSpi = 0;
        uint32_t newSpi = 0;
        std::string imsi;
        std::string identity;
        uint8_t version = 0;
        uint32_t identityRetries = 0, startRetries = 0, challengeRetries = 0,
                 registrationRetries = 0, deregistrationRetries = 0;
        uint32_t rejections = 0;
        std::array<TimerHandle, kAuthTimerCount> timers = {};
        uint8_t eapIdentifier = 0;
        UtcTime sendTime;
        ReplyRecords replies;  // the agent's address, the identifications and the replay record
        std::string failureText;
        uint8_t simRuns = 0;
        uint32_t keyLifetime = 0;
        UtcTime simRunStart;
        uint16_t grantedLifetime = 0;
        UtcTime registrationTime;
        std::array<uint8_t, kNonceBytes> nonce = {};
        std::array<uint8_t, kMostTriplets* kRandBytes> rands = {};
        uint16_t randBytes = 0;
        std::array<uint8_t, kMostTriplets* kKcBytes> kcs = {};
        uint16_t kcBytes = 0;
        std::array<uint8_t, kMostTriplets* kSresBytes> sres = {};
        uint16_t sresBytes = 0;
        std::array<uint8_t, 16> macRand = {};
    };
    enum class Recorded { EapPhase, Registration };

    // Requests and their replies.
    void OnAdvertisement(const CAuthMessage& message);
    void OnReply(const CAuthMessage& reply);
    void OnEapReply(const CAuthMessage& reply);
    void OnPlainReply(const CAuthMessage& reply);
    void OnParseResult(AuthParseResult result, const CAuthMessage& message);
    void OnTimer(AuthTimer kind);

    // The common steps.
    void FallBack();
    void EnterRegistered();
    void ReportConnected();
    void ReportDisconnected();
    void ReportRejection();
    void StartAuthentication();
    void SendIdentity();
    void SendStart(bool first);
    void SendStartAgain() { SendStart(false); }
    void RunSim();
    void SendChallengeResponse();
    bool SendRegistration(uint16_t lifetime, uint32_t spi);
    void SendDeregistration();
    void TakeAsRegistered();
    void AcceptRegistration(uint16_t lifetime);
    void FirstRegistration(const CAuthMessage& reply);
    void RetryOrGiveUp(uint32_t& counter, uint16_t limit, void (CAuthEngine::*resend)());
    void AskStayConnected();
    void SendSolicitation();

    bool RecordAndSend(std::unique_ptr<CAuthMessage> request, Recorded kind);
    void SendUnrecorded(std::unique_ptr<CAuthMessage> message);
    void Send(const CAuthMessage& message, uint32_t destination);
    RequestAddresses Addresses() const;
    bool HasNewAssociation() const;
    void Post(AuthEvent event, uint32_t value = 0) { s_.events.Post(event, value); }

    void StartTimer(AuthTimer kind, uint64_t delayMs);
    void StartTimerSeconds(AuthTimer kind, uint64_t seconds) { StartTimer(kind, seconds * 1000); }
    void CancelTimer(AuthTimer kind) { s_.timers.Cancel(Handle(kind)); }
    const TimerHandle& Handle(AuthTimer kind) const { return r_.timers[static_cast<size_t>(kind)]; }
    uint32_t RefreshDelay(uint32_t granted) const;
    uint32_t KeyDelay(uint32_t keyLifetime) const;

    AuthEngineServices s_;
    CUdpTransport* transport_ = nullptr;
    Records r_;
};

// The number an agent's failure text starts with, as the engine reports a rejection: the first
// min(length, 16) - 1 bytes read as a decimal integer (0 when there are no digits).
uint32_t FailureTextNumber(std::string_view text);
