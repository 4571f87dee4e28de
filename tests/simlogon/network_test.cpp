// As root, in a network namespace of the test's own: the local address of a real interface
// whose hardware address is the card's (one end of a veth pair), and the UDP transport's
// failed-send rule. Skipped without root.
#include <gtest/gtest.h>

#include "tests/simlogon/card_address.h"
#include "tests/simlogon/private_network.h"

namespace {

class CardInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!private_network::IsRoot())
            GTEST_SKIP() << "needs root for a network namespace of its own";
        ASSERT_TRUE(private_network::Enter());
        ASSERT_TRUE(private_network::Ip("link add w36xcard type veth peer name w36xpeer"));
        ASSERT_TRUE(private_network::Ip("link set w36xcard address 02:a0:f8:12:34:56"));
        ASSERT_TRUE(private_network::Ip("link set w36xpeer address 02:a0:f8:65:43:21"));
        ASSERT_TRUE(private_network::Ip("link set w36xcard up"));
        ASSERT_TRUE(private_network::Ip("link set w36xpeer up"));
        SetCard(kCard);
    }
    void TearDown() override { SetCard(Bytes(6, 0)); }
};

TEST_F(CardInterfaceTest, TheCardsInterfaceGivesItsIpv4Address) {
    ASSERT_TRUE(private_network::Ip("addr add 10.77.0.9/24 dev w36xpeer"));
    CIpHelperAddressFinder finder;
    EXPECT_EQ(Find(finder).result, 1168u);  // present, but without an address of its own
    ASSERT_TRUE(private_network::Ip("addr add 10.77.0.1/24 dev w36xcard"));
    const Lookup found = Find(finder);
    EXPECT_EQ(found.result, 0u);
    EXPECT_EQ(found.address, "0a4d0001");
    SetCard(Bytes(6, 0));
    EXPECT_EQ(Find(finder).result, 1168u);
}

}  // namespace
