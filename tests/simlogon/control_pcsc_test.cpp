// The control object through the SIM in the private pcscd's reader (root; skipped with the
// reason otherwise), against the network agent on loopback: the cases whose course depends on
// the card's own time, where each SIM job opens a session of its own and holds the engine lock
// while the card answers. The SIM's PIN is not enabled, so no dialog comes.
#include <gtest/gtest.h>

#include <functional>

#include "emulator/agent/network_agent.h"
#include "emulator/sim/card_file.h"
#include "platform/win32/user/faults.h"
#include "platform/win32/windows.h"
#include "simlogon/auth/auth_events.h"
#include "simlogon/auth/authentication_control.h"
#include "simlogon/auth/sim_access.h"
#include "tests/sim/private_pcscd.h"
#include "tests/simlogon/event_window.h"
#include "tests/simlogon/heard_kinds.h"
#include "tests/simlogon/loopback_agent.h"

namespace {

using emulator::agent::AgentBehaviour;
using emulator::agent::AgentPhase;
using emulator::agent::Heard;
using Events = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr const char* kCard =
    "kind gsm\nimsi 262011234567890\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\npin 8642 3 3\n"
    "pin-enabled no\npuk 13579135\n";

// A logon from Connect on, three RANDs each run on the card.
const Events kLogOn = {{AUTHEV_AUTH_STARTED, 0}, {AUTHEV_PROGRESS, 20},  {AUTHEV_PROGRESS, 40},
                       {AUTHEV_PROGRESS, 60},    {AUTHEV_PROGRESS, 60},  {AUTHEV_PROGRESS, 60},
                       {AUTHEV_PROGRESS, 80},    {AUTHEV_PROGRESS, 100}, {AUTHEV_CONNECTED, 0}};
const Events kLogOff = {{AUTHEV_DISCONNECTING, 0},
                        {AUTHEV_PROGRESS, 40},
                        {AUTHEV_PROGRESS, 100},
                        {AUTHEV_DISCONNECTED, 0}};
// A deregistration sent twice, unanswered, and the stay-connected question.
const Events kUnansweredLogOff = {{AUTHEV_DISCONNECTING, 0},
                                  {AUTHEV_PROGRESS, 40},
                                  {AUTHEV_DISCONNECTING, 0},
                                  {AUTHEV_PROGRESS, 40},
                                  {AUTHEV_FAILED, AUTHFAIL_NO_ANSWER}};

Events joined(std::initializer_list<Events> parts) {
    Events all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The control, active and with an agent found, and the window that takes its events.
struct Caller {
    CAuthenticationControl& control;
    EventWindow& window;
};

struct PcscCase {
    const char* name;
    std::function<void(AgentBehaviour&)> behave;
    std::vector<std::pair<const char*, int>> settings;  // of the first set
    std::function<void(Caller&)> drive;                 // from the first Connect on
    Events events;                                      // every event drive saw
    std::vector<Heard> heard;                           // every request but solicitations
};

void LogOn(Caller& c) {
    c.control.Connect();
    ASSERT_TRUE(c.window.WaitFor(AUTHEV_CONNECTED));
}

void LogOnAgain(Caller& c) {
    ASSERT_TRUE(c.window.WaitFor(AUTHEV_AGENT_FOUND));
    LogOn(c);
}

// Returns once the progress of value has come.
void WaitForProgress(Caller& c, uint32_t value) {
    while (c.window.events.empty() ||
           c.window.events.back() != Events::value_type{AUTHEV_PROGRESS, value})
        ASSERT_TRUE(c.window.WaitFor(AUTHEV_PROGRESS));
}

// The phase's requests go unanswered.
AgentBehaviour& Silent(AgentBehaviour& behaviour, AgentPhase phase) {
    behaviour.Phase(phase).silentFirst = 100;
    return behaviour;
}

const PcscCase kCases[] = {
    {"AnExpiredRegistrationLogsOnAgainThroughTheCard",
     // Granted 3 s; the refresh after 1 or 2 s goes unanswered.
     [](AgentBehaviour& b) { Silent(b, AgentPhase::Registration).grantedLifetime = 3; },
     {},
     [](Caller& c) {
         LogOn(c);
         ASSERT_TRUE(c.window.WaitFor(AUTHEV_EXPIRED));
         LogOnAgain(c);
     },
     joined({kLogOn, {{AUTHEV_EXPIRED, 0}, {AUTHEV_AGENT_FOUND, 0}}, kLogOn}),
     {Heard::Identity, Heard::Start, Heard::Challenge, Heard::Registration, Heard::Identity,
      Heard::Start, Heard::Challenge}},

    {"UnansweredChallengeResponsesAreTakenAsRegistered",
     [](AgentBehaviour& b) { Silent(b, AgentPhase::Challenge); },
     {{"AUTHPROTOCOL/CHAL_RETR_TIMEOUT", 1}, {"AUTHPROTOCOL/MAX_CHAL_RETR", 1}},
     [](Caller& c) {
         LogOn(c);
         c.control.Disconnect();  // the agent keeps the key it did not confirm
         ASSERT_TRUE(c.window.WaitFor(AUTHEV_DISCONNECTED));
     },
     joined({{{AUTHEV_AUTH_STARTED, 0},
              {AUTHEV_PROGRESS, 20},
              {AUTHEV_PROGRESS, 40},
              {AUTHEV_PROGRESS, 60},
              {AUTHEV_PROGRESS, 60},
              {AUTHEV_PROGRESS, 60},
              {AUTHEV_PROGRESS, 80},
              {AUTHEV_PROGRESS, 80},
              {AUTHEV_PROGRESS, 100},
              {AUTHEV_CONNECTED, 0}},
             kLogOff}),
     {Heard::Identity, Heard::Start, Heard::Challenge, Heard::Challenge, Heard::Deregistration}},

    {"TheStayConnectedQuestionAnsweredYesThenNo",
     [](AgentBehaviour& b) { Silent(b, AgentPhase::Deregistration); },
     {{"AUTHPROTOCOL/LOC_REG_RETR_TIMEOUT", 1}, {"AUTHPROTOCOL/MAX_LOC_REG_RETR", 1}},
     [](Caller& c) {
         LogOn(c);
         for (bool stay : {true, false}) {
             c.control.Disconnect();
             ASSERT_TRUE(c.window.WaitFor(AUTHEV_FAILED));
             c.control.StayConnected(stay);
         }
         LogOnAgain(c);  // not staying started over
     },
     joined({kLogOn, kUnansweredLogOff, kUnansweredLogOff, {{AUTHEV_AGENT_FOUND, 0}}, kLogOn}),
     {Heard::Identity, Heard::Start, Heard::Challenge, Heard::Deregistration, Heard::Deregistration,
      Heard::Deregistration, Heard::Deregistration, Heard::Identity, Heard::Start,
      Heard::Challenge}},

    {"ACancelWhileTheCardRunsTheRandsStartsOverWithoutAChallengeResponse",
     nullptr,
     {},
     [](Caller& c) {
         c.control.Connect();
         WaitForProgress(c, 40);  // the agent's RANDs are on their way to the card
         c.control.Cancel();      // lands as soon as the card's job under way ends
         ASSERT_TRUE(c.window.WaitFor(AUTHEV_AGENT_FOUND));
         // How many RANDs the card finished before the cancel landed is the card's timing.
         std::erase(c.window.events, Events::value_type{AUTHEV_PROGRESS, 60});
         LogOn(c);
     },
     joined({{{AUTHEV_AUTH_STARTED, 0},
              {AUTHEV_PROGRESS, 20},
              {AUTHEV_PROGRESS, 40},
              {AUTHEV_CANCELLED, 0},
              {AUTHEV_AGENT_FOUND, 0}},
             kLogOn}),
     {Heard::Identity, Heard::Start, Heard::Identity, Heard::Start, Heard::Challenge}},

    {"AWindowThatRefusesMessagesForAWhileGetsThemAllInOrder",
     nullptr,
     {},
     [](Caller& c) {
         // The SIM worker posts after its jobs, and retries there while the card waits.
         w32::FailPostMessages(c.window.Handle(), 5);
         LogOn(c);
     },
     kLogOn,
     {Heard::Identity, Heard::Start, Heard::Challenge}},
};

class ControlPcscTest : public ::testing::TestWithParam<PcscCase> {
  protected:
    void TearDown() override {
        w32::FailPostMessages(nullptr, 0);
        UseLocalAddressFinder(nullptr);
    }

    std::vector<Heard> HeardAfterSolicitations() const { return ::HeardAfterSolicitations(*agent); }

    std::unique_ptr<emulator::agent::NetworkAgent> agent;
};

TEST_P(ControlPcscTest, ThroughTheCard) {
    const PcscCase& c = GetParam();
    test::PrivatePcscd pcscd({kCard, ""});
    W36X_REQUIRE_PCSCD(pcscd);
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    std::string error;
    const auto card = emulator::sim::parseCardFile(kCard, error);
    ASSERT_TRUE(card) << error;
    emulator::agent::AgentOptions options;
    options.subscribers = {*emulator::agent::SubscriberOf(*card)};
    if (c.behave)
        c.behave(options.behaviour);
    agent = StartLoopbackAgent(options, error);
    ASSERT_TRUE(agent) << error;
    for (const auto& [key, value] : c.settings)
        ASSERT_TRUE(SetRegistrySubInt(1, "", key, value));
    UseLocalAddressFinder([] { return std::make_unique<LoopbackFinder>(); });
    UseSimAccess(nullptr);  // CSimSupport, chipcard, pcsc-lite

    EventWindow window;
    CAuthenticationControl control;
    control.Initialize(window.Handle(), true, "operator.example");
    control.Activate();
    ASSERT_TRUE(window.WaitFor(AUTHEV_AGENT_FOUND));
    window.events.clear();
    Caller caller{control, window};
    c.drive(caller);
    EXPECT_EQ(window.events, c.events);
    EXPECT_EQ(HeardAfterSolicitations(), c.heard);
    control.Deactivate();
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlPcscTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
