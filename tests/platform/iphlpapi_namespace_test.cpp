// IP Helper against a network namespace of the test's own, with a veth pair whose address and
// hardware address the test sets. Runs as root only (label root); skipped otherwise.
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ip_tables.h"

extern char** environ;

namespace {

bool RunCommand(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class OwnNamespace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a network namespace of its own";
        // The namespace is this thread's alone and ends with the process, so its names never
        // meet another run's.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        const std::string a = adapter_, b = peer_;
        ASSERT_TRUE(RunCommand({"ip", "link", "set", "lo", "up"}));
        ASSERT_TRUE(RunCommand({"ip", "link", "add", a, "type", "veth", "peer", "name", b}));
        ASSERT_TRUE(RunCommand({"ip", "link", "set", "dev", a, "address", "02:36:0a:0b:0c:0d"}));
        ASSERT_TRUE(RunCommand({"ip", "addr", "add", "10.36.99.7/24", "dev", a}));
        ASSERT_TRUE(RunCommand({"ip", "link", "set", a, "up"}));
        ASSERT_TRUE(RunCommand({"ip", "link", "set", b, "up"}));
    }
    const std::string adapter_ = "w36xa" + std::to_string(getpid());
    const std::string peer_ = "w36xb" + std::to_string(getpid());
};

TEST_F(OwnNamespace, TheAdaptersHardwareAddressLeadsToItsIpv4Address) {
    IpTables tables = ReadIpTables();
    ASSERT_EQ(tables.interfaces.size(), 3u);  // lo and the pair
    EXPECT_EQ(tables.interface_size_named, 4 + 3 * sizeof(MIB_IFROW));
    const MIB_IFROW* adapter = InterfaceNamed(tables, adapter_);
    const MIB_IFROW* peer = InterfaceNamed(tables, peer_);
    ASSERT_NE(adapter, nullptr);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(adapter->dwType, MIB_IF_TYPE_ETHERNET);
    ASSERT_EQ(adapter->dwPhysAddrLen, 6u);
    const BYTE mac[] = {0x02, 0x36, 0x0a, 0x0b, 0x0c, 0x0d};
    EXPECT_TRUE(std::equal(mac, mac + 6, adapter->bPhysAddr));
    EXPECT_EQ(adapter->dwAdminStatus, MIB_IF_ADMIN_STATUS_UP);
    EXPECT_EQ(adapter->dwMtu, 1500u);

    ASSERT_EQ(tables.addresses.size(), 2u);  // 127.0.0.1 and the adapter's
    EXPECT_EQ(tables.address_size_named, 4 + 2 * sizeof(MIB_IPADDRROW));
    std::vector<const MIB_IPADDRROW*> of_adapter, of_peer;
    for (const MIB_IPADDRROW& row : tables.addresses) {
        if (row.dwIndex == adapter->dwIndex)
            of_adapter.push_back(&row);
        if (row.dwIndex == peer->dwIndex)
            of_peer.push_back(&row);
    }
    ASSERT_EQ(of_adapter.size(), 1u);
    EXPECT_EQ(Dotted(of_adapter[0]->dwAddr), "10.36.99.7");
    EXPECT_EQ(Dotted(of_adapter[0]->dwMask), "255.255.255.0");
    EXPECT_EQ(of_adapter[0]->dwBCastAddr, 1u);
    EXPECT_TRUE(of_peer.empty());  // present in the interface table, without an IPv4 address
}

TEST_F(OwnNamespace, ALinkWithoutCarrierOrDownIsSaidSo) {
    ASSERT_TRUE(RunCommand({"ip", "link", "set", peer_, "down"}));
    // The kernel reports the other end's lost carrier through its link watch, which may run a
    // second later on a busy machine: read again until it shows, for at most ten seconds.
    IpTables tables;
    const MIB_IFROW* adapter = nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tables = ReadIpTables();
        adapter = InterfaceNamed(tables, adapter_);
        if (!adapter || adapter->dwOperStatus == MIB_IF_OPER_STATUS_DISCONNECTED)
            break;
        usleep(100'000);
    }
    const MIB_IFROW* peer = InterfaceNamed(tables, peer_);
    ASSERT_NE(adapter, nullptr);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(adapter->dwOperStatus, MIB_IF_OPER_STATUS_DISCONNECTED);
    EXPECT_EQ(peer->dwAdminStatus, MIB_IF_ADMIN_STATUS_DOWN);
    EXPECT_EQ(peer->dwOperStatus, MIB_IF_OPER_STATUS_NON_OPERATIONAL);
}

}  // namespace
