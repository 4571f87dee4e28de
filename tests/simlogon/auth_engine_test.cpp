/*
 * Drives the log-on engine through exchanges with a simulated agent and checks the posted events,
 * the engine's state and what the agent heard. An AgentBehaviour or a switch of the harness sets
 * what is to go wrong; then Ready() is asserted, and Start() or LogOn() sets the engine going.
 * Time passes through Advance(), Settle() lets outstanding work finish, and TakeEvents() hands
 * over the events so far, so tests also call it just to empty the list before the step they look
 * at. Timings are changed before LogOn(), so that they apply to the registration under test.
 */
#include <gtest/gtest.h>

#include "interface/logon/auth_wire.h"
#include "tests/simlogon/engine_harness.h"

namespace {

using Events = std::vector<PostedEvent>;

// Tests below rely on positions in this list: index 0 is left out when the agent is already known,
// and repeated progress is inserted at index 8, just before the 100. A new event here shifts them.
const Events kLogOnEvents = {
    {AUTHEV_AGENT_FOUND, 0}, {AUTHEV_AUTH_STARTED, 0}, {AUTHEV_PROGRESS, 20}, {AUTHEV_PROGRESS, 40},
    {AUTHEV_PROGRESS, 60},   {AUTHEV_PROGRESS, 60},    {AUTHEV_PROGRESS, 60}, {AUTHEV_PROGRESS, 80},
    {AUTHEV_PROGRESS, 100},  {AUTHEV_CONNECTED, 0}};

const Events kDisconnectEvents = {{AUTHEV_DISCONNECTING, 0},
                                  {AUTHEV_PROGRESS, 40},
                                  {AUTHEV_PROGRESS, 100},
                                  {AUTHEV_DISCONNECTED, 0}};

// The plain course that the other tests depart from. The acceptance of the challenge response
// registers the client by itself, with no separate registration request.
TEST(AuthEngine, AFullLogOnAndDisconnect) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    EXPECT_EQ(h.TakeEvents(), kLogOnEvents);
    EXPECT_EQ(h.engine.State(), AuthState::Registered);
    EXPECT_EQ(h.engine.GrantedLifetime(), 60);
    EXPECT_EQ(h.engine.AgentAddress(), h.agent->BoundAddress());
    EXPECT_EQ(h.agent->Count(Heard::Challenge), 1u);

    h.engine.Disconnect();
    // Runs the deregistration and also the solicitation that follows it, which is why one more
    // AUTHEV_AGENT_FOUND is expected and the state ends at AgentFound, ready for another log-on.
    h.Settle();
    Events disconnected = kDisconnectEvents;
    disconnected.push_back({AUTHEV_AGENT_FOUND, 0});  // the new solicitation is answered
    EXPECT_EQ(h.TakeEvents(), disconnected);
    EXPECT_EQ(h.engine.State(), AuthState::AgentFound);
    EXPECT_EQ(h.agent->Count(Heard::Deregistration), 1u);
}

// Here the EAP success comes with REPLY_RESYNC, from an agent whose time is offset, so the engine
// has to register in a further request. The user sees no difference: the events are those of a
// plain log-on, and only the agent's count of one registration shows the extra step.
TEST(AuthEngine, EapSuccessWithResyncRegistersThroughARegistration) {
    AgentBehaviour behaviour;
    behaviour.successCode = REPLY_RESYNC;
    behaviour.timeOffset = 5000;
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    EXPECT_EQ(h.TakeEvents(), kLogOnEvents);
    EXPECT_EQ(h.engine.State(), AuthState::Registered);
    EXPECT_EQ(h.agent->Count(Heard::Registration), 1u);
}

TEST(AuthEngine, SolicitationsDoubleTheirIntervalUpToTheMost) {
    AgentBehaviour behaviour;
    behaviour.advertise = false;
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.Start();
    std::vector<int> heardAt;
    size_t seen = 0;
    for (int second = 0; second <= 1835; ++second) {
        // Second 0 is looked at before time moves, to catch the solicitation sent by Start().
        if (second > 0)
            h.Advance(1);
        // Notes the second for each newly heard solicitation, so two in the same second would
        // appear twice.
        for (; seen < h.agent->Count(Heard::Solicitation); ++seen)
            heardAt.push_back(second);
    }
    // The gaps are 5, 10, 20, 40, 80, 160, 320, 600 and 600 s: the doubling to 640 is held at 600.
    EXPECT_EQ(heardAt, (std::vector<int>{0, 5, 15, 35, 75, 155, 315, 635, 1235, 1835}));
}

// Connect() does not wait for an agent: it reports AUTHEV_NO_AGENT at once and leaves the
// soliciting going.
TEST(AuthEngine, ConnectBeforeAnAgentAnswersReportsNoAgent) {
    AgentBehaviour behaviour;
    behaviour.advertise = false;
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.Start();
    h.engine.Connect();
    h.Settle();
    EXPECT_EQ(h.TakeEvents(), (Events{{AUTHEV_NO_AGENT, 0}}));
    EXPECT_EQ(h.engine.State(), AuthState::Soliciting);
}

TEST(AuthEngine, ALifetimeOf60IsRefreshedAfter30Seconds) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    // Looks just before and just after the 30 s mark, so that a refresh that comes early fails as
    // surely as one that comes late.
    h.Advance(29.9);
    EXPECT_EQ(h.agent->Count(Heard::Registration), 0u);
    h.Advance(0.2);
    EXPECT_EQ(h.agent->Count(Heard::Registration), 1u);
    // The refresh was granted again: the next one comes 30 s later, and nothing lapses.
    h.Advance(30);
    EXPECT_EQ(h.agent->Count(Heard::Registration), 2u);
    h.TakeEvents();
    // Longer than the 60 s lifetime, so the registration can last only if further refreshes are
    // sent and granted without an event.
    h.Advance(100);
    EXPECT_EQ(h.TakeEvents(), Events{});
    EXPECT_EQ(h.engine.State(), AuthState::Registered);
}

// With no time set aside for it, the refresh is due at the same 60 s at which the registration
// ends. The engine then reports the expiry and starts over without sending a registration request.
TEST(AuthEngine, WithRefreshTime0TheRegistrationLapsesWhenTheRefreshFallsDue) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.timings.regRefrTime = 0;
    h.LogOn();
    h.TakeEvents();
    h.Advance(59.9);
    EXPECT_EQ(h.TakeEvents(), Events{});
    h.Advance(0.2);
    const Events events = h.TakeEvents();
    ASSERT_FALSE(events.empty());
    // Only the first event is fixed, since the reset that follows posts events of its own.
    EXPECT_EQ(events.front(), (PostedEvent{AUTHEV_EXPIRED, 0}));
    EXPECT_EQ(h.engine.State(), AuthState::AgentFound);  // reset, and the agent answered again
    EXPECT_EQ(h.agent->Count(Heard::Registration), 0u);
}

// The engine does not log on again by itself when the agent demands it: it asks, and waits in
// ReauthPending for ConfirmReauthentication().
TEST(AuthEngine, AReauthenticationDemandIsAskedAndAnswered) {
    AgentBehaviour behaviour;
    behaviour.reauthFirst = 1;
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    h.TakeEvents();
    h.Advance(30.1);  // the refresh is answered with REPLY_REAUTH
    EXPECT_EQ(h.TakeEvents(), (Events{{AUTHEV_REAUTH_QUERY, 0}}));
    EXPECT_EQ(h.engine.State(), AuthState::ReauthPending);
    h.engine.ConfirmReauthentication(true);
    h.Settle();
    // The agent is already known, so the second log-on begins at AUTHEV_AUTH_STARTED.
    Events again(kLogOnEvents.begin() + 1, kLogOnEvents.end());
    EXPECT_EQ(h.TakeEvents(), again);
    EXPECT_EQ(h.agent->Count(Heard::Challenge), 2u);
}

TEST(AuthEngine, TheKeyDelayAsksForAReauthentication) {
    AgentBehaviour behaviour;
    behaviour.keyLifetime = 400;  // asked 120 s before it runs out
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    // A registration of 1000 s outlasts the 280 s (400 - 120) after which the question about the
    // key is due.
    h.timings.defRegLifetime = 1000;
    h.timings.regRefrTime = 30;
    h.LogOn();
    h.TakeEvents();
    h.Advance(279.9);
    EXPECT_EQ(h.TakeEvents(), Events{});
    h.Advance(0.2);
    EXPECT_EQ(h.TakeEvents(), (Events{{AUTHEV_REAUTH_QUERY, 0}}));
    // Refusing keeps the present registration but stops its refresh, so it runs to its end and is
    // not renewed.
    h.engine.ConfirmReauthentication(false);
    h.Settle();
    EXPECT_EQ(h.engine.State(), AuthState::Registered);
    EXPECT_FALSE(h.engine.TimerPending(AuthTimer::Refresh));  // it will lapse
}

// The rejection itself changes nothing visible: the engine stays in IdentitySent, and the failure
// is posted when the 5 s retry timer fires.
TEST(AuthEngine, ARejectionIsReportedWithItsNumberWhenTheRetryTimerFires) {
    AgentBehaviour behaviour;
    behaviour.Phase(AgentPhase::Identity).rejectText = "1234";
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    EXPECT_EQ(h.engine.State(), AuthState::IdentitySent);
    h.TakeEvents();
    h.Advance(5);
    const Events events = h.TakeEvents();
    ASSERT_FALSE(events.empty());
    // 123 is what FailureTextNumber() makes of "1234"; the last test in this file shows its rules.
    EXPECT_EQ(events.front(), (PostedEvent{AUTHEV_FAILED, 123}));
}

TEST(AuthEngine, NoCommonVersionStartsOver) {
    AgentBehaviour behaviour;
    // The client speaks version 1, so an offer of 2 alone leaves it nothing to choose.
    behaviour.versions = {2};
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    const Events events = h.TakeEvents();
    ASSERT_GE(events.size(), 5u);
    // Stands where a log-on that goes on would show progress 40.
    EXPECT_EQ(events[3], (PostedEvent{AUTHEV_NO_VERSION, 0}));
    EXPECT_EQ(events[4], (PostedEvent{AUTHEV_AGENT_FOUND, 0}));  // after the new solicitation
}

// When the retransmissions run out without an answer, the engine does not fail: it takes itself as
// registered, with a lifetime of 60 s.
TEST(AuthEngine, UnansweredChallengeResponsesAreTakenAsRegistered) {
    AgentBehaviour behaviour;
    // More than the engine will send, so the agent stays silent to the end of the test.
    behaviour.Phase(AgentPhase::Challenge).silentFirst = 100;
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    EXPECT_EQ(h.engine.State(), AuthState::ChallengeSent);
    // Sent at 0 s and again at 5, 10, 15, 20 and 25 s, which makes six. The next 5 s pass without
    // a seventh, and the engine stops waiting.
    h.Advance(5 * 5);  // the response and five retransmissions
    EXPECT_EQ(h.agent->Count(Heard::Challenge), 6u);
    h.Advance(5);
    // Each retransmission shows its progress again.
    Events expected = kLogOnEvents;
    // Index 8 is the progress of 100, so the five repeats land right after the first 80.
    expected.insert(expected.begin() + 8, 5, {AUTHEV_PROGRESS, 80});
    EXPECT_EQ(h.TakeEvents(), expected);
    EXPECT_EQ(h.engine.State(), AuthState::Registered);
    EXPECT_EQ(h.engine.GrantedLifetime(), 60);
}

TEST(AuthEngine, AnUnansweredDeregistrationAsksWhetherToStay) {
    for (bool stay : {true, false}) {
        SCOPED_TRACE(stay);
        AgentBehaviour behaviour;
        behaviour.Phase(AgentPhase::Deregistration).silentFirst = 100;
        EngineHarness h(behaviour);
        ASSERT_TRUE(h.Ready());
        // With a lifetime of 60 s a refresh would be due at 30 s, within the 32 s that this test
        // lets pass.
        h.timings.defRegLifetime = 3000;
        h.stayAnswer = stay;
        h.LogOn();
        h.engine.Disconnect();
        h.Settle();
        h.TakeEvents();
        // Seven retransmissions 4 s apart bring the time to 28 s; the engine gives up 4 s later,
        // at 32 s, and puts its question once.
        h.Advance(7 * 4 + 4);
        EXPECT_EQ(h.questions, 1);
        Events expected;
        // Each retransmission posts the pair again. The pair of the first sending was taken off
        // the list above.
        for (int retry = 0; retry < 7; ++retry)
            expected.insert(expected.end(), {{AUTHEV_DISCONNECTING, 0}, {AUTHEV_PROGRESS, 40}});
        expected.push_back({AUTHEV_FAILED, AUTHFAIL_NO_ANSWER});
        if (!stay)
            expected.push_back({AUTHEV_AGENT_FOUND, 0});
        EXPECT_EQ(h.TakeEvents(), expected);
        EXPECT_EQ(h.engine.State(), stay ? AuthState::Registered : AuthState::AgentFound);
        // Staying keeps the registration going: refreshed before it lapses.
        EXPECT_EQ(h.engine.TimerPending(AuthTimer::Refresh), stay);
        EXPECT_EQ(h.engine.TimerPending(AuthTimer::Expiry), stay);
    }
}

// The SIM's answer is held back so that the cancel arrives while the engine is in ReadingIdentity.
TEST(AuthEngine, CancelWhileReadingTheSimStartsOver) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.simAnswers = false;
    h.LogOn();
    EXPECT_EQ(h.engine.State(), AuthState::ReadingIdentity);
    h.TakeEvents();
    h.Cancel();
    EXPECT_EQ(h.TakeEvents(), (Events{{AUTHEV_CANCELLED, 0}, {AUTHEV_AGENT_FOUND, 0}}));
    // The identity that comes after the reset is ignored.
    h.simAnswers = true;
    // Lets the late identity come in. If it were taken for a current one, the agent would hear an
    // identity request.
    h.Settle();
    EXPECT_EQ(h.engine.State(), AuthState::AgentFound);
    EXPECT_EQ(h.agent->Count(Heard::Identity), 0u);
}

TEST(AuthEngine, SimFailuresAreReported) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.simFails = true;
    h.LogOn();
    const Events events = h.TakeEvents();
    ASSERT_GE(events.size(), 3u);
    // The failure comes right after AUTHEV_AGENT_FOUND and AUTHEV_AUTH_STARTED, before any
    // progress is shown.
    EXPECT_EQ(events[2], (PostedEvent{AUTHEV_FAILED, AUTHFAIL_SIM}));
}

TEST(AuthEngine, ATooLongIdentityIsReported) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    // An identity may have 255 bytes, so this realm leaves 15 for everything before it, which is
    // too few.
    h.realm = std::string(240, 'r');
    h.LogOn();
    const Events events = h.TakeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[2], (PostedEvent{AUTHEV_FAILED, AUTHFAIL_NO_ANSWER}));
    // The message could not be built, so nothing went out, though the failure is reported as
    // AUTHFAIL_NO_ANSWER.
    EXPECT_EQ(h.agent->Count(Heard::Identity), 0u);
}

// The EAP Success reply changed on its way: each is dropped and the engine stays waiting.
TEST(AuthEngine, HostileRepliesAreDroppedWithoutAStateChange) {
    using emulator::agent::Bytes;
    // One case for each thing a reply has to match: the two addresses, the authenticator, the
    // request's identification and a proper size. Taking 5 bytes off the end cuts into the 16-byte
    // authenticator.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"another client", [](Bytes& b) { b[kHeaderClientAt] ^= 1; }},
        {"another agent", [](Bytes& b) { b[kHeaderAgentAt + 3] ^= 1; }},
        {"wrong authenticator", [](Bytes& b) { b.back() ^= 0x80; }},
        {"another request", [](Bytes& b) { b[kHeaderFractionWordAt] ^= 1; }},
        {"truncated", [](Bytes& b) { b.resize(b.size() - 5); }},
        {"oversized", [](Bytes& b) { b.resize(b.size() + 3000, 0x41); }},
    };
    for (const auto& [name, tamper] : cases) {
        SCOPED_TRACE(name);
        EngineHarness h;
        ASSERT_TRUE(h.Ready());
        h.agent->Configure([&](AgentBehaviour& b) {
            // The stored function refers to this round's tamper, so it must not outlive the round;
            // the harness, declared inside the loop, ends with it.
            b.tamper = [&](const Bytes& reply) {
                Bytes changed = reply;
                // Replies of the earlier phases pass unchanged, or the log-on would stop before
                // ChallengeSent. The size is checked before the code byte is read.
                if (reply.size() > kHeaderBytes && reply[kHeaderCodeAt] == REPLY_ACCEPTED)
                    tamper(changed);
                return std::vector<Bytes>{changed};
            };
        });
        h.LogOn();
        EXPECT_EQ(h.engine.State(), AuthState::ChallengeSent);
        // The events of the earlier phases are in the list too, so it is searched for the one that
        // must be missing.
        for (const auto& event : h.TakeEvents())
            EXPECT_NE(event.code, AUTHEV_CONNECTED);
    }
}

// The agent's replies all arrive twice, in every phase. The second copy answers a request that is
// no longer waiting, so neither the events nor the challenge count may double.
TEST(AuthEngine, AReplayedReplyIsActedOnOnce) {
    using emulator::agent::Bytes;
    AgentBehaviour behaviour;
    behaviour.tamper = [](const Bytes& reply) { return std::vector<Bytes>{reply, reply}; };
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    EXPECT_EQ(h.TakeEvents(), kLogOnEvents);
    EXPECT_EQ(h.agent->Count(Heard::Challenge), 1u);
}

// A request of the agent's that the engine does not understand is answered with the answer its
// parse result calls for, without the reply checks (here the reply names no request).
TEST(AuthEngine, RequestsNotUnderstoodAreAnswered) {
    struct Case {
        const char* name;
        emulator::agent::Bytes eap;
        Heard answer;
    };
    // Bytes 3 and 4 of each message are its own length, 5, 6 and 8. Each case fails one step
    // deeper: at the EAP type, at the SIM subtype and at the version.
    const std::vector<Case> cases = {
        {"unknown type", {EAP_REQUEST, 9, 0, 5, 77}, Heard::Nak},
        {"unknown subtype", {EAP_REQUEST, 9, 0, 6, EAP_SIM, 9}, Heard::BadSubtype},
        {"unsupported version",
         {EAP_REQUEST, 9, 0, 8, EAP_SIM, EAPSIM_CHALLENGE, 2, 0},
         Heard::BadVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentBehaviour behaviour;
        // The agent leaves the identity unanswered, so the engine is still waiting when the
        // made-up reply arrives.
        behaviour.Phase(AgentPhase::Identity).silentFirst = 1;
        EngineHarness h(behaviour);
        ASSERT_TRUE(h.Ready());
        h.LogOn();
        ASSERT_EQ(h.engine.State(), AuthState::IdentitySent);
        // The identity's own reply, as the agent would have sent it, with the request instead.
        const auto heard = h.agent->HeardSoFar();
        emulator::agent::Bytes reply = {MSG_REPLY, REPLY_EAP_CONTINUE, 0, 0};
        const uint32_t client = heard.back().client, agent = h.agent->BoundAddress();
        // The addresses are copied as they lie in memory, without a byte swap.
        const auto* c4 = reinterpret_cast<const uint8_t*>(&client);
        const auto* a4 = reinterpret_cast<const uint8_t*>(&agent);
        reply.insert(reply.end(), c4, c4 + 4);
        reply.insert(reply.end(), a4, a4 + 4);
        // Fills the rest of the header, the identification, with zeros.
        reply.resize(kHeaderBytes);
        // The extension's length has two bytes; the high one can stay 0 because the messages are
        // at most 8 bytes long.
        reply.insert(reply.end(), {0, EXT_EAP, 0, static_cast<uint8_t>(c.eap.size())});
        reply.insert(reply.end(), c.eap.begin(), c.eap.end());
        ASSERT_TRUE(h.agent->SendTo(reply, Dotted("127.0.0.1"), ntohs(h.transport->LocalPort())));
        h.Settle();
        EXPECT_EQ(h.agent->Count(c.answer), 1u);
        // Answering such a request is a side step: the engine still waits for the reply to its
        // identity.
        EXPECT_EQ(h.engine.State(), AuthState::IdentitySent);
    }
}

// Once the first RAND is answered, the run for the second has 300 s: nothing is posted at 299.9 s,
// and AUTHFAIL_SIM follows by 300.1 s.
TEST(AuthEngine, EachSimRunHasItsOwnTimeout) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.gsmAnswersLeft = 1;  // the second RAND is never answered
    h.LogOn();
    ASSERT_EQ(h.engine.State(), AuthState::RunningSim);
    h.TakeEvents();
    h.Advance(299.9);
    EXPECT_EQ(h.TakeEvents(), Events{});
    h.Advance(0.2);
    const Events events = h.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (PostedEvent{AUTHEV_FAILED, AUTHFAIL_SIM}));
}

// Each round breaks one condition and keeps the other: first the list has the value 1 but the
// address is missing, then the address is there but the list is 2 and 3.
TEST(AuthEngine, AdvertisementsWithoutTheAddressOrTheValueAreIgnored) {
    for (const bool withAddress : {false, true}) {
        AgentBehaviour behaviour;
        behaviour.advertiseAddress = withAddress;
        behaviour.advertisedList =
            withAddress ? std::vector<uint32_t>{2, 3} : std::vector<uint32_t>{1};
        EngineHarness h(behaviour);
        ASSERT_TRUE(h.Ready());
        h.Start();
        EXPECT_EQ(h.engine.State(), AuthState::Soliciting) << withAddress;
        EXPECT_EQ(h.TakeEvents(), Events{});
    }
}

TEST(AuthEngine, AnAcceptanceOfLifetime0OutsideADeregistrationIsIgnored) {
    EngineHarness h;
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    // Changed after the log-on, so that the first registration is still granted its 60 s.
    h.agent->Configure([](AgentBehaviour& b) { b.grantedLifetime = 0; });
    h.TakeEvents();
    h.Advance(30.1);  // the refresh is answered with lifetime 0, and repeated every 4 s
    h.Advance(8);
    // The refreshes go out at about 30, 34 and 38 s. The grant of 0 does not end the wait for an
    // answer, and at 38 s the registration still has time to run.
    EXPECT_EQ(h.agent->Count(Heard::Registration), 3u);
    EXPECT_EQ(h.engine.State(), AuthState::Registered);
    EXPECT_EQ(h.TakeEvents(), Events{});
}

// A rejection does not keep the client connected. The state stays Deregistering until the 4 s
// timer fires, and the engine then finishes as if the agent had agreed.
TEST(AuthEngine, ARejectedDeregistrationDisconnectsWhenItsRetryTimerFires) {
    AgentBehaviour behaviour;
    behaviour.Phase(AgentPhase::Deregistration).rejectText = "403 gone";
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    h.engine.Disconnect();
    h.Settle();
    EXPECT_EQ(h.engine.State(), AuthState::Deregistering);
    h.TakeEvents();
    h.Advance(4);
    const Events events = h.TakeEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], (PostedEvent{AUTHEV_PROGRESS, 100}));
    EXPECT_EQ(events[1], (PostedEvent{AUTHEV_DISCONNECTED, 0}));
}

// The agent may have accepted the response although its answer never came, so cancelling here
// deregisters instead of just starting over. Only the challenge phase is silent, so the
// deregistration is answered and the events end as in a normal disconnect.
TEST(AuthEngine, CancelWhileTheChallengeResponseWaitsDeregistersWithTheNewKey) {
    AgentBehaviour behaviour;
    behaviour.Phase(AgentPhase::Challenge).silentFirst = 100;
    EngineHarness h(behaviour);
    ASSERT_TRUE(h.Ready());
    h.LogOn();
    ASSERT_EQ(h.engine.State(), AuthState::ChallengeSent);
    h.TakeEvents();
    h.Cancel();
    EXPECT_EQ(h.agent->Count(Heard::Deregistration), 1u);  // signed with the new key
    const Events events = h.TakeEvents();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], (PostedEvent{AUTHEV_DISCONNECTING, 0}));
    EXPECT_EQ(events[2], (PostedEvent{AUTHEV_PROGRESS, 100}));
    EXPECT_EQ(events[3], (PostedEvent{AUTHEV_DISCONNECTED, 0}));
}

TEST(AuthEngine, FailureTextNumbers) {
    // The text's last character does not count, so "1234" gives 123 and "7" gives 0. Leading
    // blanks are passed over, and text without a number gives 0. Of the twenty digits the first 15
    // are used, and the result keeps its low 32 bits: 123456789012345 becomes 2249056121.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"1234", 123},    {"", 0},
        {"7", 0},         {" 42 x", 42},
        {"no number", 0}, {"12345678901234567890", 123456789012345ull & 0xFFFFFFFFu}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(FailureTextNumber(text), number) << text;
}

}  // namespace
