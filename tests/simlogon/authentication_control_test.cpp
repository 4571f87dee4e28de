// The control object with its threads against the network agent over UDP on loopback: events
// reach a window of the window system, the SIM is a scripted one behind the SIM worker's seam.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "emulator/agent/network_agent.h"
#include "emulator/sim/gsm_algorithm.h"
#include "outside/corekit/registry_areas.h"
#include "platform/win32/user/faults.h"
#include "platform/win32/windows.h"
#include "simlogon/auth/auth_events.h"
#include "simlogon/auth/authentication_control.h"
#include "simlogon/auth/sim_access.h"
#include "tests/simlogon/event_window.h"
#include "tests/simlogon/loopback_agent.h"
#include "tests/simlogon/scripted_sim.h"

namespace {

using Events = std::vector<std::pair<uint32_t, uint32_t>>;

class AuthenticationControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        emulator::agent::AgentOptions options;
        options.subscribers = {kScriptedSubscriber};
        std::string error;
        agent = StartLoopbackAgent(options, error);
        ASSERT_TRUE(agent) << error;
        UseLocalAddressFinder([] { return std::make_unique<LoopbackFinder>(); });
        UseSimAccess([] { return std::make_unique<ScriptedSim>(); });
        ASSERT_NE(window.Handle(), nullptr);
    }
    void TearDown() override {
        UseSimAccess(nullptr);
        UseLocalAddressFinder(nullptr);
        w32::FailPostMessages(nullptr, 0);
    }

    bool WaitForEvent(uint32_t code) { return window.WaitFor(code); }

    // Deregistrations go unanswered, and the question comes after one retransmission a second.
    void UnansweredDeregistrations() {
        // A failing ASSERT in this helper or in LogOn returns from the helper only; the test is
        // marked as failed but its body runs on.
        ASSERT_TRUE(SetRegistrySubInt(1, "", "AUTHPROTOCOL/LOC_REG_RETR_TIMEOUT", 1));
        ASSERT_TRUE(SetRegistrySubInt(1, "", "AUTHPROTOCOL/MAX_LOC_REG_RETR", 1));
        agent->Configure([](emulator::agent::AgentBehaviour& b) {
            // Far more than the few messages one deregistration sends with these limits, so none
            // of them gets an answer.
            b.Phase(emulator::agent::AgentPhase::Deregistration).silentFirst = 100;
        });
    }

    // Initialised, active, and logged on.
    void LogOn(CAuthenticationControl& control) {
        // Connect comes only after the agent was found; an earlier one meets an idle engine and
        // starts no logon.
        control.Initialize(window.Handle(), true, "operator.example");
        control.Activate();
        ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
        control.Connect();
        ASSERT_TRUE(WaitForEvent(AUTHEV_CONNECTED));
    }

    std::unique_ptr<emulator::agent::NetworkAgent> agent;
    EventWindow window;
    // Another name for the window's own list, so clearing it here forgets what the window has
    // recorded.
    Events& events = window.events;
};

// The lists are compared whole and in order, so a missing, extra or swapped event fails a test,
// and the three equal steps of 60 must all arrive.
const Events kLogOn = {{AUTHEV_AGENT_FOUND, 0}, {AUTHEV_AUTH_STARTED, 0}, {AUTHEV_PROGRESS, 20},
                       {AUTHEV_PROGRESS, 40},   {AUTHEV_PROGRESS, 60},    {AUTHEV_PROGRESS, 60},
                       {AUTHEV_PROGRESS, 60},   {AUTHEV_PROGRESS, 80},    {AUTHEV_PROGRESS, 100},
                       {AUTHEV_CONNECTED, 0}};

TEST_F(AuthenticationControlTest, LogsOnAndOffThroughItsThreads) {
    CAuthenticationControl control;
    control.Connect();  // before the first Activate: the engine is idle
    control.Initialize(window.Handle(), true, "operator.example");
    control.Activate();
    control.Activate();  // one protocol thread
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control.Connect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_CONNECTED));
    // Equality with the plain sequence also shows that the early Connect and the second Activate
    // posted nothing of their own.
    EXPECT_EQ(events, kLogOn);
    // One solicitation in all: a second protocol thread would have sent another.
    EXPECT_EQ(agent->Count(emulator::agent::Heard::Solicitation), 1u);
    events.clear();
    control.Disconnect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_DISCONNECTED));
    EXPECT_EQ(events, (Events{{AUTHEV_DISCONNECTING, 0},
                              {AUTHEV_PROGRESS, 40},
                              {AUTHEV_PROGRESS, 100},
                              {AUTHEV_DISCONNECTED, 0}}));
    control.Deactivate();
}

TEST_F(AuthenticationControlTest, AWindowThatRefusesMessagesForAWhileGetsThemAllInOrder) {
    CAuthenticationControl control;
    control.Initialize(window.Handle(), true, "operator.example");
    // Set before Activate, so that the first event already meets the refusal. The later comparison
    // with kLogOn then shows that refused events were neither lost nor overtaken by newer ones.
    w32::FailPostMessages(window.Handle(), 5);
    control.Activate();
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control.Connect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_CONNECTED));
    EXPECT_EQ(events, kLogOn);
    control.Deactivate();
}

TEST_F(AuthenticationControlTest, CancelWhileAuthenticatingFindsTheAgentAgain) {
    // Without an answer in the identity phase the logon cannot get past its start, which leaves
    // the control authenticating for as long as the test needs to cancel it.
    agent->Configure([](emulator::agent::AgentBehaviour& b) {
        b.Phase(emulator::agent::AgentPhase::Identity).silentFirst = 100;
    });
    CAuthenticationControl control;
    control.Initialize(window.Handle(), true, "operator.example");
    control.Activate();
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control.Connect();
    ASSERT_TRUE(WaitForEvent(AUTHEV_PROGRESS));
    // The stalled logon has no further progress to report, so the list below holds only what
    // Cancel brings about.
    events.clear();
    control.Cancel();
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    EXPECT_EQ(events, (Events{{AUTHEV_CANCELLED, 0}, {AUTHEV_AGENT_FOUND, 0}}));
    control.Deactivate();
}

// An unanswered deregistration asks whether to stay. The caller's thread first makes a request
// of its own, which needs the engine lock, and then answers.
TEST_F(AuthenticationControlTest, TheStayConnectedQuestionIsAnsweredBothWays) {
    // Done before the control is made, so that it finds the short timeouts in the registry
    // whenever it reads them.
    UnansweredDeregistrations();
    CAuthenticationControl control;
    LogOn(control);
    // Staying has to come first: it keeps the registration, which the second Disconnect then
    // needs. The other answer gives it up and would leave the second round nothing to deregister.
    for (bool stay : {true, false}) {
        SCOPED_TRACE(stay);
        events.clear();
        control.Disconnect();
        ASSERT_TRUE(WaitForEvent(AUTHEV_FAILED));
        // Disconnect found a registration in force: the first time and, after staying, again.
        EXPECT_EQ(events.front(), std::make_pair(uint32_t{AUTHEV_DISCONNECTING}, 0u));
        // The failure is the last event of the round, as the protocol thread then waits for the
        // answer and posts nothing more.
        EXPECT_EQ(events.back().second, AUTHFAIL_NO_ANSWER);
        control.Connect();  // takes the lock while the question waits
        control.StayConnected(stay);
    }
    // Not staying starts over.
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control.Deactivate();
}

TEST_F(AuthenticationControlTest, DeactivateEndsTheWaitForTheStayConnectedAnswer) {
    UnansweredDeregistrations();
    CAuthenticationControl control;
    LogOn(control);
    control.Disconnect();
    // The failure event tells that the question is open, so Deactivate really meets a waiting
    // thread and not one still retransmitting.
    ASSERT_TRUE(WaitForEvent(AUTHEV_FAILED));
    control.Deactivate();  // returns: the protocol thread ended
    // Active again, it finds the agent anew.
    events.clear();
    // A control can be activated again without a new Initialize; the window and the realm it was
    // given still hold.
    control.Activate();
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control.Deactivate();
}

// A card that takes its time over each RAND and says when the first has reached it. The first
// is held until the test lets the control go, so that however late the test runs, the control
// goes while the card is still at its RANDs.
class SlowSim : public ScriptedSim {
  public:
    SlowSim(std::atomic<bool>& running, std::atomic<bool>& leaving)
        : running_(running), leaving_(leaving) {}
    int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) override {
        running_ = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!leaving_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ScriptedSim::GSMAlgorithm(rand, kc, sres);
    }

  private:
    std::atomic<bool>& running_;
    std::atomic<bool>& leaving_;
};

// The control goes while the card runs the first of three RANDs: the job under way ends, the
// two behind it are dropped, and none reports to the engine that goes with the control.
TEST_F(AuthenticationControlTest, AControlDestroyedWhileTheCardRunsTheRandsLeavesTheRestUndone) {
    std::atomic<bool> running{false}, leaving{false};
    UseSimAccess([&] { return std::make_unique<SlowSim>(running, leaving); });
    auto control = std::make_unique<CAuthenticationControl>();
    control->Initialize(window.Handle(), true, "operator.example");
    control->Activate();
    ASSERT_TRUE(WaitForEvent(AUTHEV_AGENT_FOUND));
    control->Connect();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(running);
    leaving = true;
    control.reset();
    EXPECT_EQ(agent->Count(emulator::agent::Heard::Challenge), 0u);
}

}  // namespace
