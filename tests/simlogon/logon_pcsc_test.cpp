// The logon end to end, as a person runs it (root; skipped with the reason otherwise): w36xlogon
// in a network namespace of the test's own finds the card's interface by --mac, solicits by
// broadcast and logs on to the network agent, which listens on the wildcard address and port
// 1340 in another namespace; the SIM is the emulated one in the private pcscd's reader, its PIN
// one line of standard input. What the person reads is w36xlogon's lines and exit status; the
// agent's record and the card file show what the network and the card went through.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "emulator/agent/network_agent.h"
#include "emulator/sim/card_file.h"
#include "outside/corekit/tdbase.h"
#include "platform/win32/registry/registry.h"
#include "tests/sim/private_pcscd.h"
#include "tests/simlogon/heard_kinds.h"
#include "tests/simlogon/split_network.h"
#include "tests/simlogon/w36xsim_run.h"

namespace {

using emulator::agent::AgentBehaviour;
using emulator::agent::AgentPhase;
using emulator::agent::Heard;

constexpr const char* kPin = "8642";

std::string simFile(const std::string& pinLine) {
    return "kind gsm\nimsi 262011234567890\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\n" + pinLine +
           "\npuk 13579135\n";
}

// A full logon's lines, three RANDs each run on the SIM.
const std::vector<std::string> kLogon = {
    "AUTHEV_AUTH_STARTED", "AUTHEV_PROGRESS 20",  "AUTHEV_PROGRESS 40",
    "AUTHEV_PROGRESS 60",  "AUTHEV_PROGRESS 60",  "AUTHEV_PROGRESS 60",
    "AUTHEV_PROGRESS 80",  "AUTHEV_PROGRESS 100", "AUTHEV_CONNECTED"};
const std::vector<std::string> kLogoff = {"AUTHEV_DISCONNECTING", "AUTHEV_PROGRESS 40",
                                          "AUTHEV_PROGRESS 100", "AUTHEV_DISCONNECTED"};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class LogonPcscTest : public ::testing::Test {
  protected:
    // The card in the reader, the two namespaces, the agent with its behaviour, and a registry
    // of the run's own holding the settings given.
    void Start(const std::string& card, const std::function<void(AgentBehaviour&)>& behave,
               const std::vector<std::pair<std::string, int>>& settings = {}) {
        pcscd = std::make_unique<test::PrivatePcscd>(std::vector<std::string>{card, ""});
        if (!pcscd->skipReason().empty())
            GTEST_SKIP() << pcscd->skipReason();
        ASSERT_TRUE(pcscd->failure().empty()) << pcscd->failure();
        ASSERT_TRUE(network.Enter());
        agent = network.InAgent([&] {
            emulator::agent::AgentOptions options;  // 0.0.0.0:1340
            std::string error;
            const auto description = emulator::sim::parseCardFile(card, error);
            EXPECT_TRUE(description) << error;
            if (const auto subscriber =
                    description ? emulator::agent::SubscriberOf(*description) : std::nullopt)
                options.subscribers = {*subscriber};
            if (behave)
                behave(options.behaviour);
            auto started = emulator::agent::NetworkAgent::Start(std::move(options), error);
            EXPECT_TRUE(started) << error;
            return started;
        });
        ASSERT_TRUE(agent);
        char name[] = "/tmp/w36x-logon-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        folder = name;
        registry = folder + "/registry.db";
        ASSERT_EQ(RegistryUseDatabase(registry.c_str()), ERROR_SUCCESS);
        TDBASE stored("Protocol Settings");
        stored.Load(1, 0, 1, "");
        for (const auto& [key, value] : settings)
            stored.SetInt(key.c_str(), value);
        ASSERT_TRUE(settings.empty() || stored.Save());
    }
    void TearDown() override {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    test::ToolRun Logon(const std::vector<std::string>& extra, const std::string& input,
                        const std::function<void()>& whileRunning = nullptr) {
        std::vector<std::string> arguments = {"--pin-stdin", "--mac", "02:a0:f8:12:34:56",
                                              "--realm", "operator.example"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return test::RunTool(
            W36XLOGON, arguments, input,
            {"W36X_REGISTRY=" + registry, "PCSCLITE_CSOCK_NAME=" + pcscd->socket()}, whileRunning);
    }

    std::vector<Heard> HeardAfterSolicitations() const { return ::HeardAfterSolicitations(*agent); }

    std::unique_ptr<test::PrivatePcscd> pcscd;
    private_network::SplitNetwork network;
    std::unique_ptr<emulator::agent::NetworkAgent> agent;
    std::string folder;
    std::string registry;
};

TEST_F(LogonPcscTest, APersonLogsOnStaysAndLogsOff) {
    Start(simFile(std::string("pin ") + kPin + " 3 3"), nullptr);
    const auto run = Logon({"--seconds", "1"}, std::string(kPin) + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(run.out), joined({{"AUTHEV_AGENT_FOUND"}, kLogon, kLogoff}));
    EXPECT_EQ(HeardAfterSolicitations(),
              (std::vector<Heard>{Heard::Identity, Heard::Start, Heard::Challenge,
                                  Heard::Deregistration}));
    for (const std::string& seen : {run.out, run.err, run.log})
        EXPECT_EQ(seen.find(kPin), std::string::npos);
    // The card kept its tries: the PIN was offered once and verified.
    EXPECT_NE(pcscd->cardFile(0).find(std::string("pin ") + kPin + " 3 3"), std::string::npos);
}

TEST_F(LogonPcscTest, ARefreshThatDemandsAReauthenticationRunsTheSimAgainWithoutAskingThePin) {
    // Lifetime 6 with refresh 3: the first refresh goes out 3 s after the logon, and the agent
    // answers it with a demand to authenticate again; the PIN chipcard verified is used again.
    Start(simFile(std::string("pin ") + kPin + " 3 3"),
          [](AgentBehaviour& behaviour) { behaviour.reauthFirst = 1; },
          {{"AUTHPROTOCOL/DEF_REG_LIFETIME_1", 6}, {"AUTHPROTOCOL/REG_REFR_TIME_1", 3}});
    const auto run = Logon({"--seconds", "5"}, std::string(kPin) + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(run.out),
              joined({{"AUTHEV_AGENT_FOUND"}, kLogon, {"AUTHEV_REAUTH_QUERY"}, kLogon, kLogoff}));
    const auto heard = HeardAfterSolicitations();
    ASSERT_GE(heard.size(), 8u);
    EXPECT_EQ(
        std::vector<Heard>(heard.begin(), heard.begin() + 7),
        (std::vector<Heard>{Heard::Identity, Heard::Start, Heard::Challenge, Heard::Registration,
                            Heard::Identity, Heard::Start, Heard::Challenge}));
    EXPECT_EQ(heard.back(), Heard::Deregistration);
}

// The stay ends while a re-authentication runs. The engine logs off only from a registration in
// force, so the logoff waits until the new logon is through.
TEST_F(LogonPcscTest, ALogoffDuringAReauthenticationWaitsForIt) {
    // A key of 4 s is renewed after 2 s. Once the first logon is through, the agent leaves the
    // renewal's Start unanswered once; it is sent again 2 s later, and the stay of 3 s ends
    // between the two.
    Start(simFile(std::string("pin ") + kPin + " 3 3"),
          [](AgentBehaviour& behaviour) { behaviour.keyLifetime = 4; },
          {{"AUTHPROTOCOL/START_RETR_TIMEOUT", 2}});
    bool slowed = false;
    const auto run = Logon({"--seconds", "3"}, std::string(kPin) + "\n", [&] {
        if (!slowed && agent->Count(Heard::Challenge) == 1) {
            agent->Configure([](AgentBehaviour& behaviour) {
                behaviour.Phase(AgentPhase::Start).silentFirst = 2;
            });
            slowed = true;
        }
    });
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> renewal = kLogon;
    renewal.insert(renewal.begin() + 3, "AUTHEV_PROGRESS 40");  // the Start sent again
    EXPECT_EQ(lines(run.out),
              joined({{"AUTHEV_AGENT_FOUND"}, kLogon, {"AUTHEV_REAUTH_QUERY"}, renewal, kLogoff}));
    EXPECT_EQ(
        HeardAfterSolicitations(),
        (std::vector<Heard>{Heard::Identity, Heard::Start, Heard::Challenge, Heard::Identity,
                            Heard::Start, Heard::Start, Heard::Challenge, Heard::Deregistration}));
}

TEST_F(LogonPcscTest, AWrongPinIsASimFailureWithTheTriesLeft) {
    Start(simFile(std::string("pin ") + kPin + " 3 3"), nullptr);
    const auto run = Logon({"--seconds", "1"}, "1111\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines(run.out), (std::vector<std::string>{"AUTHEV_AGENT_FOUND", "AUTHEV_AUTH_STARTED",
                                                        "AUTHEV_FAILED 2048"}));
    EXPECT_NE(run.err.find("wrong PIN: 2 tries left"), std::string::npos) << run.err;
    EXPECT_TRUE(HeardAfterSolicitations().empty());
    EXPECT_NE(pcscd->cardFile(0).find(std::string("pin ") + kPin + " 2 3"), std::string::npos)
        << pcscd->cardFile(0);
}

TEST_F(LogonPcscTest, ARejectionIsReportedWithTheNumberOfItsText) {
    // Refused identities are reported when the identity retry timer fires (5 s); the text's
    // number is read without its last character (a text is taken to end with its NUL).
    Start(simFile(std::string("pin ") + kPin + " 3 3"), [](AgentBehaviour& behaviour) {
        behaviour.Phase(AgentPhase::Identity).rejectText = "1234";
    });
    const auto run = Logon({"--seconds", "1"}, std::string(kPin) + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines(run.out),
              (std::vector<std::string>{"AUTHEV_AGENT_FOUND", "AUTHEV_AUTH_STARTED",
                                        "AUTHEV_PROGRESS 20", "AUTHEV_FAILED 123"}));
    EXPECT_NE(run.err.find("refused the logon with failure 123"), std::string::npos) << run.err;
}

}  // namespace
