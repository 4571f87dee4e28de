// The network agent on an address of 127/8 of the run's own, so that runs on one machine never
// hear each other's solicitations, with the first set's solicitation address pointing at it;
// and the finder that gives the control object 127.0.0.1 as its local address.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "emulator/agent/network_agent.h"
#include "outside/corekit/registry_areas.h"
#include "simlogon/auth/local_address_finder.h"

class LoopbackFinder : public CLocalAddressFinder {
  public:
    DWORD Find(uint32_t* address) override {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(address, loopback, sizeof loopback);
        return 0;
    }
};

// Started with the options given, on an address of its own (the options' address is replaced);
// none, with the reason in error, when no address could be bound or the setting not stored.
inline std::unique_ptr<emulator::agent::NetworkAgent> StartLoopbackAgent(
    const emulator::agent::AgentOptions& options, std::string& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 20; ++attempt) {
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "127.%u.%u.1", unsigned(random() % 250 + 2),
                      unsigned(random() % 256));
        emulator::agent::AgentOptions own = options;
        own.address = dotted;
        if (auto agent = emulator::agent::NetworkAgent::Start(std::move(own), error)) {
            if (SetRegistrySubStr(1, "", "AUTHPROTOCOL/SOLICIT_ADDRESS", dotted))
                return agent;
            error = "the solicitation address could not be stored";
            return nullptr;
        }
    }
    return nullptr;
}
