// As root, in a network namespace of the test's own: the local address of a real interface
// whose hardware address is the card's (one end of a veth pair), and the UDP transport's
// failed-send rule. Skipped without root.
#include <gtest/gtest.h>

#include "platform/win32/windows.h"
#include "simlogon/auth/auth_message.h"
#include "simlogon/auth/udp_transport.h"
#include "tests/simlogon/card_address.h"
#include "tests/simlogon/private_network.h"
#include "tests/simlogon/udp_peer.h"

namespace {

// Enters a new namespace for each test, so addresses one test adds or deletes are not there for
// the next. SetCard comes after the link is up and is undone in TearDown, because the card's
// address outlives the fixture.
class CardInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!private_network::IsRoot())
            GTEST_SKIP() << "needs root for a network namespace of its own";
        ASSERT_TRUE(private_network::EnterWithCardLink());
        SetCard(kCard);
    }
    void TearDown() override { SetCard(Bytes(6, 0)); }
};

TEST_F(CardInterfaceTest, TheCardsInterfaceGivesItsIpv4Address) {
    // The peer's end gets an address first, to show that the finder goes by the card's hardware
    // address and does not settle for another interface that happens to have an IPv4 address.
    ASSERT_TRUE(private_network::Ip("addr add 10.77.0.9/24 dev w36xpeer"));
    CIpHelperAddressFinder finder;
    EXPECT_EQ(Find(finder).result, 1168u);  // present, but without an address of its own
    ASSERT_TRUE(private_network::Ip("addr add 10.77.0.1/24 dev w36xcard"));
    const Lookup found = Find(finder);
    EXPECT_EQ(found.result, 0u);
    // The address in hexadecimal, first byte first: 10 is 0a, 77 is 4d, then 00 and 01.
    EXPECT_EQ(found.address, "0a4d0001");
    SetCard(Bytes(6, 0));
    EXPECT_EQ(Find(finder).result, 1168u);
}

// The card's end has 10.77.0.1, the agent's 10.77.0.2.
class TransportTest : public CardInterfaceTest {
  protected:
    void SetUp() override {
        CardInterfaceTest::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the "ip"
        // commands below would run in the namespace the process started in.
        if (IsSkipped())
            return;
        ASSERT_TRUE(private_network::Ip("addr add 10.77.0.1/24 dev w36xcard"));
        ASSERT_TRUE(private_network::Ip("addr add 10.77.0.2/24 dev w36xpeer"));
        // The address 0 lets the transport take the card's own, so the card and its interface's
        // address must be in place before this call.
        transport = CUdpTransport::Make(0, &error);
        ASSERT_NE(transport, nullptr) << error;
    }

    int SendTo(const std::string& address, uint16_t port) {
        const Bytes request(20, 3);
        return transport->Send(request.data(), static_cast<int>(request.size()), Dotted(address),
                               port);
    }

    static constexpr int kWaitMs = 5000;
    int error = 0;
    std::unique_ptr<CUdpTransport> transport;
};

TEST_F(TransportTest, WithoutAnAddressItBindsToTheCardsAndItsBroadcastsLeaveThroughIt) {
    EXPECT_EQ(transport->LocalAddress(), Dotted("10.77.0.1"));
    UdpPeer agent("0.0.0.0");
    ASSERT_TRUE(agent.Open());
    for (const char* broadcast : {"10.77.0.255", "255.255.255.255"}) {
        EXPECT_EQ(SendTo(broadcast, agent.Port()), 20) << broadcast;
        const auto heard = agent.Receive(kWaitMs);
        ASSERT_TRUE(heard.has_value()) << broadcast;
        EXPECT_EQ(heard->sourceAddress, Dotted("10.77.0.1"));
        EXPECT_EQ(heard->sourcePort, ntohs(transport->LocalPort()));
    }
    // The all-ones address is treated like 0 and also ends up on the card's address.
    auto all = CUdpTransport::Make(0xFFFFFFFF);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->LocalAddress(), Dotted("10.77.0.1"));
}

TEST_F(TransportTest, WithoutTheCardsInterfaceNothingOpens) {
    SetCard(Hex("02ffffff0001"));
    int failure = 0;
    EXPECT_EQ(CUdpTransport::Make(0, &failure), nullptr);
    EXPECT_EQ(failure, 1168);
}

TEST_F(TransportTest, AFailedSendWhileTheAdapterHasNoAddressIsLost) {
    ASSERT_TRUE(private_network::Ip("addr del 10.77.0.1/24 dev w36xcard"));
    // With no address to compare, the failure is reported as -1 instead of as a change, and the
    // transport goes on naming its old address.
    EXPECT_EQ(SendTo("10.77.0.2", 1340), -1);
    EXPECT_EQ(transport->LocalAddress(), Dotted("10.77.0.1"));
}

TEST_F(TransportTest, AFailedSendAfterTheAddressChangedUnwindsAsAChange) {
    ASSERT_TRUE(private_network::Ip("addr del 10.77.0.1/24 dev w36xcard"));
    ASSERT_TRUE(private_network::Ip("addr add 10.77.0.5/24 dev w36xcard"));
    EXPECT_THROW(SendTo("10.77.0.2", 1340), CAddressChanged);
}

TEST_F(TransportTest, AFailedSendWhileTheAddressStaysReopensTheSocketOnItsPort) {
    UdpPeer agent("10.77.0.2");
    ASSERT_TRUE(agent.Open());
    const uint16_t port = ntohs(transport->LocalPort());
    // A datagram waiting in the socket is gone once the socket is opened again.
    ASSERT_TRUE(agent.SendTo(TextBytes("before"), Dotted("10.77.0.1"), port));
    // Waiting for the event makes sure that "before" has reached the old socket; otherwise it
    // could arrive after the reopening and spoil the check below.
    ASSERT_EQ(WaitForSingleObject(transport->ReadEvent(), kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(SendTo("192.0.2.1", 1340), -1);  // no route: fails on the new socket as well
    EXPECT_EQ(transport->LocalAddress(), Dotted("10.77.0.1"));
    EXPECT_EQ(ntohs(transport->LocalPort()), port);
    auto buffer = CAuthMessage::Make(kReceiveBufferBytes);
    EXPECT_LE(transport->Receive(*buffer), 0);

    ASSERT_TRUE(agent.SendTo(TextBytes("after"), Dotted("10.77.0.1"), port));
    ASSERT_EQ(WaitForSingleObject(transport->ReadEvent(), kWaitMs), WAIT_OBJECT_0);
    // Five bytes are "after"; a leftover "before" would have given six. This also shows that the
    // read event works for the new socket.
    ASSERT_EQ(transport->Receive(*buffer), 5);
    EXPECT_EQ(HexOf(buffer->View()), HexOf(TextBytes("after")));
    EXPECT_EQ(SendTo("10.77.0.2", agent.Port()), 20);
    EXPECT_TRUE(agent.Receive(kWaitMs).has_value());
}

}  // namespace
