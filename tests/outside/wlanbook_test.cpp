// The network profiles in settings area 2, the DHCP renewal of the card's interface and
// the recorded restart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "outside/corekit/registry_areas.h"
#include "outside/devlink/kran_comm.h"
#include "outside/wlanbook/profile_list.h"
#include "outside/wlanbook/renew_ip.h"
#include "outside/wlanbook/restart.h"

namespace {

// Run first in the program: the list has not been used yet.
TEST(ProfileList, LoadsItselfOnFirstUse) {
    // The profile is written before the first use of ProfilesG, and no Load() is called here, so a
    // count of 1 can only come from a load that GetCount sets off itself.
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    ASSERT_NE(SetRegistrySubStr(2, "Cafe", "Name", "Corner cafe"), 0);
    ASSERT_EQ(ProfilesG.GetCount(), 1);
    EXPECT_STREQ(ProfilesG.Get(0)->GetStr("Name"), "Corner cafe");
}

TEST(ProfileList, EveryProfileWithItsSettings) {
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    // ProfilesG is global and may still hold the profile of an earlier test. A load that finds no
    // area returns 0 and must also leave the list empty.
    EXPECT_EQ(ProfilesG.Load(), 0) << "no profiles' area yet";
    EXPECT_EQ(ProfilesG.GetCount(), 0);
    ASSERT_NE(SetRegistrySubStr(2, "Office", "Name", "Office network"), 0);
    ASSERT_NE(SetRegistrySubInt(2, "Office", "WepUsePersonal", 1), 0);
    ASSERT_NE(SetRegistrySubStr(2, "Home", "Name", "Home"), 0);
    ASSERT_NE(ProfilesG.Load(), 0);
    ASSERT_EQ(ProfilesG.GetCount(), 2);
    // Office was written first, yet Home has index 0, so indices do not follow the order of
    // writing. GetName gives the key of the profile's area ("Office"), which may differ from its
    // Name setting ("Office network").
    EXPECT_STREQ(ProfilesG.GetName(0), "Home");
    EXPECT_STREQ(ProfilesG.Get(0)->GetStr("Name"), "Home");
    EXPECT_STREQ(ProfilesG.GetName(1), "Office");
    // Written as "Name" and read as "name": settings are found whatever their case.
    EXPECT_STREQ(ProfilesG.Get(1)->GetStr("name"), "Office network");
    EXPECT_EQ(ProfilesG.Get(1)->GetInt("WepUsePersonal"), 1);
    EXPECT_EQ(ProfilesG.Get(2), nullptr);
    EXPECT_EQ(ProfilesG.Get(-1), nullptr);
    EXPECT_EQ(ProfilesG.GetName(2), nullptr);
}

// Lays out a temporary tree like Linux's /sys/class/net, one directory per interface with its
// hardware address in a file. The functions under test take this root as an argument, so the
// machine's own interfaces play no part.
class RenewTest : public ::testing::Test {
  public:
    void SetUp() override {
        // The process id keeps the trees of test programs running at the same time apart.
        root =
            std::filesystem::temp_directory_path() / ("wlanbook-net-" + std::to_string(getpid()));
        addInterface("lo", "00:00:00:00:00:00");
        addInterface("wl0", "02:57:36:00:00:07");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void addInterface(const std::string& name, const std::string& address) {
        std::filesystem::create_directories(root / name);
        std::ofstream(root / name / "address") << address << "\n";
    }

    std::filesystem::path root;
};

constexpr uint8_t kCard[6] = {0x02, 0x57, 0x36, 0x00, 0x00, 0x07};
// Differs from kCard in the last byte only, so a comparison that stopped early would wrongly find
// wl0.
constexpr uint8_t kElsewhere[6] = {0x02, 0x57, 0x36, 0x00, 0x00, 0x08};
constexpr uint8_t kNoCard[6] = {};

TEST_F(RenewTest, FindsTheCardsInterface) {
    EXPECT_EQ(InterfaceWithAddress(root, kCard), "wl0");
    EXPECT_EQ(InterfaceWithAddress(root, kElsewhere), "");
    EXPECT_EQ(InterfaceWithAddress(root / "absent", kCard), "");
}

// "test" stands in for the client: it succeeds only when the interface name arrives as
// the last argument, verbatim.
TEST_F(RenewTest, ResultsByInterfaceAndClient) {
    // The interface name is appended, giving "test wl0 = wl0", which exits with 0. With
    // checksOther it becomes "test eth9 = wl0", which exits with 1.
    const DhcpClient checksWl0 = {"test", {"wl0", "="}};
    const DhcpClient checksOther = {"test", {"eth9", "="}};
    const DhcpClient checksLo = {"test", {"lo", "="}};
    const DhcpClient missing = {"no-such-dhcp-client", {}};
    struct Case {
        const char* what;
        const uint8_t* address;
        std::vector<DhcpClient> clients;
        RenewResult result;
    };
    // A client that cannot be started is passed over for the next, but one that runs and fails
    // ends the attempt: in the third case checksWl0 would succeed and is not reached. In the last
    // case checksLo would succeed if lo were chosen.
    const Case cases[] = {
        {"renewed", kCard, {checksWl0}, RenewResult::Renewed},
        {"first client missing, second runs", kCard, {missing, checksWl0}, RenewResult::Renewed},
        {"client reports failure", kCard, {checksOther, checksWl0}, RenewResult::Failed},
        {"no client", kCard, {missing}, RenewResult::NoClient},
        {"no interface with the address", kElsewhere, {checksWl0}, RenewResult::NoInterface},
        {"no card: not the loopback's zero address", kNoCard, {checksLo}, RenewResult::NoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenewLease(root, c.address, c.clients), c.result);
    }
}

// The client blocks on a FIFO until the test lets it go: the caller got its answer before.
TEST_F(RenewTest, RenewalRunsBesideTheCallerAndLogsItsOutcome) {
    const std::filesystem::path log = root / "renew.log";
    setenv("W36X_LOG", log.c_str(), 1);
    const std::filesystem::path gate = root / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // This runs "cat gate wl0". Opening a FIFO for reading blocks until a writer opens it, so the
    // renewal cannot have finished at the zero-second wait below.
    std::future<RenewResult> running = StartLeaseRenewal(root, kCard, {{"cat", {gate.string()}}});
    EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Opening for writing releases cat and closing gives it end of file. This has to come before
    // get(), which would otherwise wait forever.
    std::ofstream(gate).close();
    EXPECT_EQ(running.get(), RenewResult::Failed) << "cat finds no file named wl0";

    EXPECT_EQ(StartLeaseRenewal(root, kCard, {{"no-such-dhcp-client", {}}}).get(),
              RenewResult::NoClient);
    // Both renewals have been waited for by now, so the log is read after each has given its
    // result.
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("DHCP renewal: the DHCP client reported a failure\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("DHCP renewal: no DHCP client is installed (tried no-such-dhcp-client)\n"),
              std::string::npos)
        << text;
    unsetenv("W36X_LOG");
}

TEST(RenewIpAddress, WithoutACardRenewsNothing) {
    CommG.attach(nullptr);
    EXPECT_EQ(RenewIpAddress(), 0) << "no card, so no interface of its own";
}

TEST(RestartWindows, IsRecordedNotCarriedOut) {
    // The count runs for the whole process, so the test compares with the reading taken before
    // instead of expecting 1.
    const RestartRequests before = RestartsRequested();
    EXPECT_NE(RestartWindows(1), 0);
    const RestartRequests after = RestartsRequested();
    EXPECT_EQ(after.count, before.count + 1);
    EXPECT_EQ(after.lastMode, 1);
}

}  // namespace
