// What the agent heard, kind by kind, leaving out the solicitations: how many of those a search
// sends depends on when the agent answers.
#pragma once

#include <vector>

#include "emulator/agent/network_agent.h"

inline std::vector<emulator::agent::Heard> HeardAfterSolicitations(
    const emulator::agent::NetworkAgent& agent) {
    std::vector<emulator::agent::Heard> kinds;
    for (const auto& heard : agent.HeardSoFar()) {
        if (heard.kind != emulator::agent::Heard::Solicitation)
            kinds.push_back(heard.kind);
    }
    return kinds;
}
