// The operator's network agent: the network's side of the SIM logon protocol over UDP. It
// answers solicitations with advertisements, runs the identity, SIM Start and SIM Challenge
// exchanges with triplets from the subscriber's Ki, confirms with EAP Success, grants, refreshes
// and ends registrations, and keeps a record of what it heard. How it answers is an
// AgentBehaviour, which a test may change at any time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/agent/agent_behaviour.h"
#include "emulator/agent/agent_keys.h"
#include "emulator/agent/agent_messages.h"
#include "emulator/agent/subscribers.h"

namespace emulator::agent {

// What the agent heard, request by request.
enum class Heard {
    Solicitation,
    Identity,
    Start,
    Challenge,
    Registration,
    Deregistration,
    Notification,
    Nak,
    BadSubtype,
    BadVersion,
    Refused,  // malformed, for another agent, or its authenticator or MAC_SRES did not verify
};

struct HeardRequest {
    Heard kind;
    uint32_t client = 0;  // the request's client address, network order
    uint16_t lifetime = 0;
    bool answered = false;
};

struct AgentOptions {
    std::string address = "0.0.0.0";  // dotted; the wildcard hears broadcast solicitations
    uint16_t port = kAgentPort;
    std::vector<Subscriber> subscribers;
    AgentBehaviour behaviour;
};

class NetworkAgent {
  public:
    // Bound and answering on a thread of its own; none, with the reason in error, when the
    // socket cannot be bound.
    static std::unique_ptr<NetworkAgent> Start(AgentOptions options, std::string& error);
    ~NetworkAgent();
    NetworkAgent(const NetworkAgent&) = delete;
    NetworkAgent& operator=(const NetworkAgent&) = delete;

    uint32_t BoundAddress() const { return boundAddress_; }  // network order

    void Configure(const std::function<void(AgentBehaviour&)>& change);
    std::vector<HeardRequest> HeardSoFar() const;
    size_t Count(Heard kind) const;
    // Whether count requests of the kind were heard within the wait.
    bool WaitFor(Heard kind, size_t count, std::chrono::milliseconds wait) const;
    // Returns once every datagram that reached the socket has been answered.
    void WaitIdle() const;
    // Sends bytes of the test's own from the agent's socket.
    bool SendTo(const Bytes& bytes, uint32_t address, uint16_t port) const;

    struct SentReply {
        Bytes bytes;
        uint32_t address = 0;  // network order
        uint16_t port = 0;     // host order
    };
    std::optional<SentReply> LastReply() const;

  private:
    // One client's logon, by its address.
    struct Session {
        const Subscriber* subscriber = nullptr;
        uint8_t nextEapIdentifier = 1;
        uint8_t version = 0;
        std::array<uint8_t, 16> nonce{};
        uint32_t keyLifetime = 0;
        Triplets triplets;
        std::map<uint32_t, Digest> keys;  // by SPI
        std::array<unsigned, kAgentPhaseCount> heard{};
        unsigned registrations = 0;
    };
    struct Received {
        Bytes bytes;
        uint32_t source = 0;  // network order
        uint16_t sourcePort = 0;
        uint32_t localAddress = 0;  // where it arrived, network order
    };

    NetworkAgent(AgentOptions options, int socket, int stop, uint32_t boundAddress);
    void Run();
    void Handle(const Received& datagram);
    // The reply to a request, or none.
    std::optional<Bytes> Answer(const Received& datagram, HeardRequest& heard);
    std::optional<Bytes> AnswerEap(Session& session, const ClientRequest& request,
                                   HeardRequest& heard);
    std::optional<Bytes> AnswerRegistration(Session& session, const ClientRequest& request,
                                            HeardRequest& heard);
    // Counts the request of the phase; true while the phase's first requests go unanswered.
    bool Silent(Session& session, AgentPhase phase) const;
    // The refusal the phase's rule asks for (signed with the request's key when it had one).
    std::optional<Bytes> Refusal(const Session& session, AgentPhase phase,
                                 const ClientRequest& request, uint8_t eapIdentifier) const;
    uint32_t AgentTimeWord() const;
    uint16_t Grant(uint16_t asked) const;
    void Send(const Bytes& reply, uint32_t address, uint16_t port);
    void Record(const HeardRequest& heard);
    const Subscriber* FindSubscriber(std::string_view imsi) const;

    AgentOptions options_;  // its behaviour is the one tests change, under the mutex
    const int socket_;
    const int stop_;
    const uint32_t boundAddress_;
    // Only on the agent's thread: the sessions, and the behaviour in force for the datagram
    // being answered.
    std::map<uint32_t, Session> sessions_;
    AgentBehaviour behaviour_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool busy_ = false;
    std::vector<HeardRequest> heard_;
    std::optional<SentReply> lastReply_;
    std::thread thread_;
};

}  // namespace emulator::agent
