// The network agent from a client's side: datagrams over loopback to an address of 127/8 of the
// test's own on port 1340, and the subscribers it reads from card files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "emulator/agent/network_agent.h"
#include "interface/logon/auth_wire.h"
#include "tests/simlogon/hex.h"
#include "tests/simlogon/udp_peer.h"

namespace {

using emulator::agent::Heard;

// Starts an agent on a loopback address of its own for each test, with a single known subscriber,
// and a client socket to talk to it. Since the fixture is rebuilt per test, no identity taken in
// one test is remembered in the next.
class AgentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        // The port is fixed, so two agents can only coexist on different addresses. A start that
        // fails, for instance because the address is taken, is tried again with new random octets,
        // up to 20 times.
        for (int attempt = 0; attempt < 20 && !agent; ++attempt) {
            std::snprintf(address, sizeof address, "127.%u.%u.2", unsigned(random() % 250 + 2),
                          unsigned(random() % 256));
            // The options are rebuilt on each attempt because Start is given them by move.
            emulator::agent::AgentOptions options;
            options.address = address;
            options.subscribers = {{"262011234567890", {}, emulator::sim::GsmAlgorithm::Xor}};
            std::string error;
            agent = emulator::agent::NetworkAgent::Start(std::move(options), error);
        }
        // A fatal failure here makes the framework skip the test body, so the tests can use the
        // agent without checking it.
        ASSERT_TRUE(agent);
        ASSERT_TRUE(client.Open());
    }

    // A request of the client's with the EAP packet, and the answer.
    std::optional<PeerDatagram> Ask(const Bytes& datagram) {
        EXPECT_TRUE(client.SendTo(datagram, Dotted(address), kAgentPort));
        return client.Receive(2000);
    }
    Bytes Request(uint32_t agentAddress, const Bytes& eap) {
        // The fixed part is 20 bytes: four of type and flags, the client's address, the agent's
        // address and eight of identification. The EAP packet follows behind a four-byte extension
        // header.
        Bytes out = {MSG_REQUEST, 0, 0, 0, 127, 0, 0, 1};
        // The address is appended just as it lies in memory, so it must already be in network byte
        // order.
        const auto* a = reinterpret_cast<const uint8_t*>(&agentAddress);
        out.insert(out.end(), a, a + 4);
        out.insert(out.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        // Just the low length byte is filled in, so the packet must stay under 256 bytes.
        out.insert(out.end(), {0, EXT_EAP, 0, static_cast<uint8_t>(eap.size())});
        out.insert(out.end(), eap.begin(), eap.end());
        return out;
    }
    static Bytes Identity(const std::string& text) {
        Bytes eap = {EAP_RESPONSE, 0, 0, static_cast<uint8_t>(text.size() + 5), EAP_IDENTITY};
        eap.insert(eap.end(), text.begin(), text.end());
        return eap;
    }

    // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator.
    char address[16] = {};
    std::unique_ptr<emulator::agent::NetworkAgent> agent;
    UdpPeer client{"127.0.0.1"};
};

TEST_F(AgentTest, ASolicitationIsAnsweredWithTheAdvertisement) {
    const auto answer = Ask({MSG_SOLICITATION, 0});
    ASSERT_TRUE(answer);
    Bytes expected = Hex("02 00 0001 0000 3840 00000001 8001 0004");
    // The agent's address differs from run to run, so it is appended to the fixed bytes here.
    const uint32_t self = Dotted(address);
    const auto* a = reinterpret_cast<const uint8_t*>(&self);
    expected.insert(expected.end(), a, a + 4);
    EXPECT_EQ(HexOf(answer->bytes), HexOf(expected));
}

TEST_F(AgentTest, AKnownIdentityGetsTheStartRequestAndAnUnknownOneARejection) {
    // The identity is a 0 in front of the fixture subscriber's IMSI, then a realm. The second
    // identity below has the same shape but digits that match no subscriber.
    const auto start = Ask(Request(Dotted(address), Identity("0262011234567890@op.example")));
    ASSERT_TRUE(start);
    // The reply names the client and the agent and echoes the identification.
    EXPECT_EQ(HexOf(start->bytes),
              HexOf(Hex("040a0000 7f000001") +
                    Bytes(start->bytes.begin() + 8, start->bytes.begin() + 12) +
                    Hex("01020304 05060708 00020008 01010008 12010101")));

    const auto refused = Ask(Request(Dotted(address), Identity("0999999999@op.example")));
    ASSERT_TRUE(refused);
    // The length is checked first because the text is cut from byte 32 onward.
    ASSERT_GE(refused->bytes.size(), 32u);
    EXPECT_EQ(refused->bytes[kHeaderCodeAt], REPLY_REJECTED);
    const std::string text(refused->bytes.begin() + 32, refused->bytes.end());
    EXPECT_EQ(text, "403 unknown subscriber");
    // The rejected identity counts too: being unknown is an answered outcome, unlike the malformed
    // requests of the next test, which are recorded as Refused.
    EXPECT_EQ(agent->Count(Heard::Identity), 2u);
}

TEST_F(AgentTest, RequestsItCannotTakeGoUnanswered) {
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"for another agent", Request(Dotted("127.0.0.9"), Identity("0262011234567890@x"))},
        {"truncated", Bytes{MSG_REQUEST, 0, 0}},
        {"extension overrunning",
         Request(Dotted(address), Identity("0262011234567890@x")) + Bytes{0x80, 0x00, 0x00, 0x20}},
        {"start without an identity",
         Request(Dotted(address), Hex("0201001c 1201 01") + Bytes(21, 0))},
    };
    for (const auto& [name, datagram] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(client.SendTo(datagram, Dotted(address), kAgentPort));
        agent->WaitIdle();  // every answer is out once the agent is idle
        EXPECT_FALSE(client.Receive(0).has_value());
    }
    for (const auto& heard : agent->HeardSoFar()) {
        EXPECT_FALSE(heard.answered);
        EXPECT_EQ(heard.kind, Heard::Refused);
    }
}

TEST(AgentSubscribers, AreReadFromTheEmulatedSimsCardFiles) {
    const std::string dir = testing::TempDir();
    // The process id keeps test runs that share the temporary directory from overwriting each
    // other's files.
    const std::string sim = dir + "/agent_sim_" + std::to_string(getpid()) + ".card";
    const std::string iso = dir + "/agent_iso_" + std::to_string(getpid()) + ".card";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(sim) << "kind gsm\nimsi 262011234567890\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\n"
                          "algorithm xor\npin 1234\n";
    std::ofstream(iso) << "kind iso\n";
    std::string error;
    const auto subscribers = emulator::agent::LoadSubscribers({sim}, error);
    ASSERT_TRUE(subscribers) << error;
    ASSERT_EQ(subscribers->size(), 1u);
    EXPECT_EQ((*subscribers)[0].imsi, "262011234567890");
    // The file has upper-case hex and the comparison lower-case, so the key must have been parsed
    // into bytes, not kept as text.
    EXPECT_EQ(HexOf((*subscribers)[0].ki), "465b5ce8b199b49faa5f0a2ee238a6bc");
    EXPECT_EQ((*subscribers)[0].algorithm, emulator::sim::GsmAlgorithm::Xor);

    // One unsuitable file fails the whole load, even though the first card is good, and the error
    // names the cause.
    EXPECT_FALSE(emulator::agent::LoadSubscribers({sim, iso}, error));
    EXPECT_NE(error.find("not a GSM SIM"), std::string::npos);
    EXPECT_FALSE(emulator::agent::LoadSubscribers({dir + "/no_such.card"}, error));
    std::remove(sim.c_str());
    std::remove(iso.c_str());
}

}  // namespace
