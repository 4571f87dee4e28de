// How the operator's network agent answers, chosen per test: what it advertises, what it offers,
// and per phase of the protocol which requests go unanswered or are refused.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/logon/auth_wire.h"

namespace emulator::agent {

using Bytes = std::vector<uint8_t>;

// The requests the agent tells apart, in the order a logon sends them.
enum class AgentPhase { Identity, Start, Challenge, Registration, Deregistration };
constexpr size_t kAgentPhaseCount = 5;

struct PhaseRule {
    unsigned silentFirst = 0;               // this many requests of the phase go unanswered
    std::optional<std::string> rejectText;  // refused with this failure text
};

struct AgentBehaviour {
    bool advertise = true;
    std::vector<uint32_t> advertisedList = {kAdvertisedSimLogon};
    bool advertiseAddress = true;  // the advertisement carries EXT_AGENT_ADDRESS
    uint16_t advertisedValue = 0;
    uint16_t lifetimeLimit = 14400;

    std::vector<uint8_t> versions = {1};  // offered in the SIM Start request
    unsigned randCount = 3;
    uint32_t keyLifetime = 3600;
    // EAP Success comes with REPLY_ACCEPTED, or with REPLY_RESYNC (then a registration follows).
    uint8_t successCode = REPLY_ACCEPTED;
    // The agent's time word runs this many seconds ahead of the system's UTC clock.
    int32_t timeOffset = 0;
    // Granted in registrations; none: the lifetime asked for, at most the limit.
    std::optional<uint16_t> grantedLifetime;
    // The first this many registrations (not deregistrations) are answered with REPLY_REAUTH,
    // and the first this many with REPLY_RESYNC.
    unsigned reauthFirst = 0;
    unsigned resyncFirst = 0;
    std::array<PhaseRule, kAgentPhaseCount> phases = {};

    // Every reply passes through here before it is sent: a test may change it, drop it or send
    // it several times. None: sent as it is.
    std::function<std::vector<Bytes>(const Bytes& reply)> tamper;

    PhaseRule& Phase(AgentPhase phase) { return phases[static_cast<size_t>(phase)]; }
    const PhaseRule& Phase(AgentPhase phase) const { return phases[static_cast<size_t>(phase)]; }
};

}  // namespace emulator::agent
