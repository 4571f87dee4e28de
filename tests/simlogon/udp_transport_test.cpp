/*
 * Exercises CUdpTransport over real loopback sockets, with a UdpPeer as the agent. The transport
 * is bound first, the peer exchanges datagrams with it, and each read waits on ReadEvent before
 * calling Receive. A last case covers a local address that cannot be bound.
 */
#include <gtest/gtest.h>

#include "platform/win32/windows.h"
#include "simlogon/auth/auth_message.h"
#include "simlogon/auth/udp_transport.h"
#include "tests/simlogon/hex.h"
#include "tests/simlogon/udp_peer.h"

namespace {

constexpr DWORD kWaitMs = 5000;

TEST(UdpTransport, ADatagramOutAndBackOnLoopback) {
    // Starts at a value success does not give, so the 0 below shows that Make wrote it.
    int error = 1;
    auto transport = CUdpTransport::Make(Dotted("127.0.0.1"), &error);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(transport->LocalAddress(), Dotted("127.0.0.1"));
    ASSERT_NE(transport->LocalPort(), 0);  // chosen by the system
    UdpPeer agent("127.0.0.1");
    ASSERT_TRUE(agent.Open());

    const Bytes solicitation = {1, 0};
    EXPECT_EQ(transport->Send(solicitation.data(), 2, Dotted("127.0.0.1"), agent.Port()), 2);
    const auto out = agent.Receive(kWaitMs);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->bytes, solicitation);
    // LocalPort is in network order, unlike the peer's ports and the port given to Send, hence the
    // ntohs.
    EXPECT_EQ(out->sourcePort, ntohs(transport->LocalPort()));

    // 4 + 2 + 2 + 4 = 12 bytes, the count Receive must return.
    const Bytes advertisement = Hex("02000001 0000 0258 00000001");
    ASSERT_TRUE(agent.SendTo(advertisement, Dotted("127.0.0.1"), out->sourcePort));
    ASSERT_EQ(WaitForSingleObject(transport->ReadEvent(), kWaitMs), WAIT_OBJECT_0);
    auto buffer = CAuthMessage::Make(kReceiveBufferBytes);
    ASSERT_EQ(transport->Receive(*buffer), static_cast<int>(advertisement.size()));
    EXPECT_EQ(HexOf(buffer->View()), HexOf(advertisement));
    EXPECT_EQ(buffer->SenderAddress(), Dotted("127.0.0.1"));
    EXPECT_EQ(buffer->SenderPort(), agent.Port());
    // The event is auto-reset and nothing more waits.
    EXPECT_EQ(WaitForSingleObject(transport->ReadEvent(), 0), WAIT_TIMEOUT);
}

TEST(UdpTransport, EachReadStartsFromAClearedBuffer) {
    auto transport = CUdpTransport::Make(Dotted("127.0.0.1"));
    ASSERT_NE(transport, nullptr);
    UdpPeer agent("127.0.0.1");
    const uint16_t port = ntohs(transport->LocalPort());
    auto buffer = CAuthMessage::Make(kReceiveBufferBytes);
    ASSERT_TRUE(agent.SendTo(Bytes(40, 0xAB), Dotted("127.0.0.1"), port));
    ASSERT_EQ(WaitForSingleObject(transport->ReadEvent(), kWaitMs), WAIT_OBJECT_0);
    ASSERT_EQ(transport->Receive(*buffer), 40);
    ASSERT_EQ(buffer->Parse(), PARSE_UNKNOWN_TYPE);
    // Three bytes of 0x04 fill indexes 0 to 2. Index 3 held 0xAB from the 40-byte datagram, so a
    // zero there shows the buffer was cleared, and Parse must see a truncated message instead of
    // stale bytes.
    ASSERT_TRUE(agent.SendTo(Bytes(3, 0x04), Dotted("127.0.0.1"), port));
    ASSERT_EQ(WaitForSingleObject(transport->ReadEvent(), kWaitMs), WAIT_OBJECT_0);
    ASSERT_EQ(transport->Receive(*buffer), 3);
    EXPECT_EQ(buffer->Bytes()[3], 0);  // nothing of the longer datagram before it is left
    EXPECT_EQ(buffer->Parse(), PARSE_TRUNCATED);
}

TEST(UdpTransport, AnAddressThatIsNotThisMachinesCannotBeOpened) {
    int error = 0;
    EXPECT_EQ(CUdpTransport::Make(Dotted("192.0.2.77"), &error), nullptr);
    EXPECT_EQ(error, -1);
}

}  // namespace
