// As root, in a network namespace of the test's own: the control object finds the card's
// interface (one end of a veth pair), solicits by broadcast, logs on to the network agent that
// listens on the wildcard address and port 1340, and starts over when the card's address changes.
// Skipped without root.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "emulator/agent/network_agent.h"
#include "emulator/sim/gsm_algorithm.h"
#include "outside/corekit/registry_areas.h"
#include "platform/win32/windows.h"
#include "simlogon/auth/auth_events.h"
#include "simlogon/auth/authentication_control.h"
#include "simlogon/auth/sim_access.h"
#include "tests/simlogon/card_address.h"
#include "tests/simlogon/event_window.h"
#include "tests/simlogon/private_network.h"
#include "tests/simlogon/scripted_sim.h"

namespace {

class LogonNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!private_network::IsRoot())
            GTEST_SKIP() << "needs root for a network namespace of its own";
        ASSERT_TRUE(private_network::EnterWithCardLink());
        ASSERT_TRUE(private_network::Ip("addr add 10.77.0.1/24 dev w36xcard"));
        ASSERT_TRUE(private_network::Ip("addr add 10.77.0.2/24 dev w36xpeer"));
        SetCard(kCard);
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        emulator::agent::AgentOptions options;  // 0.0.0.0:1340
        options.subscribers = {kScriptedSubscriber};
        std::string error;
        agent = emulator::agent::NetworkAgent::Start(std::move(options), error);
        ASSERT_TRUE(agent) << error;
        UseSimAccess([] { return std::make_unique<ScriptedSim>(); });
    }
    void TearDown() override {
        UseSimAccess(nullptr);
        SetCard(Bytes(6, 0));
    }

    bool WaitForEvent(uint32_t code) { return window.WaitFor(code); }

    std::unique_ptr<emulator::agent::NetworkAgent> agent;
    EventWindow window;
};

TEST_F(LogonNetworkTest, ABroadcastSolicitationFindsTheAgentAndAnAddressChangeStartsOver) {
    CAuthenticationControl control;
    control.Initialize(window.Handle(), true, "operator.example");
    control.Activate();
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control.Connect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_CONNECTED));

    // The card's interface gets another address; the deregistration finds it out.
    ASSERT_TRUE(private_network::Ip("addr del 10.77.0.1/24 dev w36xcard"));
    ASSERT_TRUE(private_network::Ip("addr add 10.77.0.5/24 dev w36xcard"));
    control.Disconnect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_ADDRESS_CHANGED));
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));  // solicited again from the new address
    control.Connect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_CONNECTED));
    const auto heard = agent->HeardSoFar();
    ASSERT_FALSE(heard.empty());
    char dotted[16];
    const auto* b = reinterpret_cast<const uint8_t*>(&heard.back().client);
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    EXPECT_STREQ(dotted, "10.77.0.5");
    control.Deactivate();
}

}  // namespace
