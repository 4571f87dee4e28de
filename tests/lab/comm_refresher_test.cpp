// CommG kept current by its refresher while the lab's world joins, leaves and resets, the
// refresher's clock driven by the test; and the stations of an IBSS in its scan table.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "outside/devlink/comm_refresher.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/registry/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

// CommG is one object for the whole process, so each test attaches it to a channel of its own
// world and TearDown detaches it. Time stands still unless a test moves now, which lets a test
// tell a refresh caused by a change from one caused by the interval.
class CommRefresherTest : public ::testing::Test {
  protected:
    void start(bool adHoc, int adapters) {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        LabParameters parameters;
        std::string error;
        ASSERT_TRUE(EnsureAdapterParameters(parameters, error)) << error;
        lab::WorldOptions options = lab::builtInWorldOptions();
        options.adapters = adapters;
        options.adHoc = adHoc;
        ASSERT_TRUE(world.start(options, error)) << error;
    }
    void TearDown() override {
        // Detached before the halt, because the channel belongs to an adapter of the world that is
        // about to stop.
        CommG.attach(nullptr);
        std::string report;
        // A test whose start failed early may have no host, and then there is nothing to halt.
        if (world.host()) {
            EXPECT_TRUE(world.halt(report)) << report;
        }
    }
    // Finds an entry by its six address bytes, or returns null. The pointer leads into CommG's own
    // table, so it is good only until the table is next filled.
    const ScanEntry* entryAt(const uint8_t* address) const {
        for (int i = 0; i < CommG.ScanCount; ++i)
            if (std::equal(address, address + 6, CommG.ScanTable[i].Address))
                return &CommG.ScanTable[i];
        return nullptr;
    }

    lab::World world;
    // Declared before the refresher, whose clock reads it.
    Clock::time_point now = Clock::now();
    devlink::CommRefresher refresher{CommG, [this] { return now; }};
};

TEST_F(CommRefresherTest, MembersFollowAJoinALeaveAndAReset) {
    start(false, 2);
    lab::LabAdapter& first = world.adapters().front();
    CommG.attach(first.channel.get());
    EXPECT_TRUE(refresher.poll()) << "the first poll refreshes";
    EXPECT_EQ(CommG.LinkUp, 0);
    EXPECT_FALSE(refresher.poll()) << "nothing changed, no second passed";

    std::string error;
    ASSERT_TRUE(world.connect(error)) << error;
    // Set by hand between two polls, so that the later checks show whether a refresh overwrites
    // it.
    CommG.SmartCardInUse = 1;
    EXPECT_TRUE(refresher.poll()) << "the join is a change";
    EXPECT_NE(CommG.LinkUp, 0);
    EXPECT_STREQ(CommG.NetworkName, "LabNet");
    // Handle 0 is a valid connection; a negative handle means none, as the check after the leave
    // shows.
    EXPECT_EQ(CommG.ConnectionHandle, 0);
    EXPECT_EQ(CommG.ScanCount, 4);
    EXPECT_TRUE(std::equal(first.address.begin(), first.address.end(), CommG.CardAddress));
    EXPECT_EQ(CommG.SmartCardInUse, 1) << "its users' member survives a refresh";

    ASSERT_TRUE(first.manager->leave());
    EXPECT_TRUE(refresher.poll());
    EXPECT_EQ(CommG.LinkUp, 0);
    EXPECT_LT(CommG.ConnectionHandle, 0);
    EXPECT_STREQ(CommG.NetworkName, "");

    // The management driver joins again at the hang check, after the reset of a fatal event.
    world.hangCheck();
    EXPECT_TRUE(refresher.poll());
    EXPECT_NE(CommG.LinkUp, 0);
    world.injectFault(lab::LabFault::Fatal);
    EXPECT_EQ(world.hangCheck(), 1);
    // The link was up before the fault and is up again by now, so its state alone would not show
    // the reset; the poll must still report it.
    EXPECT_TRUE(refresher.poll()) << "the reset is a change";
    EXPECT_NE(CommG.LinkUp, 0);
    EXPECT_STREQ(CommG.NetworkName, "LabNet");

    // The reset has been taken in by the poll before, and the clock has not moved, so there is no
    // reason left to refresh.
    EXPECT_FALSE(refresher.poll());
    // Exactly one interval, so a refresh is due as soon as the full interval has passed, not only
    // after it.
    now += devlink::CommRefresher::kInterval;
    EXPECT_TRUE(refresher.poll()) << "a second later, without a change";
    EXPECT_EQ(CommG.SmartCardInUse, 1);
}

// The other stations of the joined IBSS, with their announced names and addresses; the IBSS
// networks of a scan are networks, not stations.
TEST_F(CommRefresherTest, AdHocStationsAreTheOtherMembersOfTheIbss) {
    start(true, 3);
    std::string error;
    ASSERT_TRUE(world.connect(error)) << error;
    // The names and addresses expected below are announced by the stations, so the world runs some
    // rounds before a table is read.
    for (int i = 0; i < 3; ++i)
        world.round(64);
    for (size_t joined : {0u, 1u}) {
        SCOPED_TRACE(joined);
        // No poll runs in this test; attaching alone must bring the members read below up to date
        // for this card.
        CommG.attach(world.adapters()[joined].channel.get());
        ASSERT_NE(CommG.ModeFlags & kModeAdHoc, 0);
        int stations = 0;
        for (int i = 0; i < CommG.ScanCount; ++i) {
            const ScanEntry& e = CommG.ScanTable[i];
            if (e.Kind != kScanKindStation)
                continue;
            ++stations;
            EXPECT_STREQ(e.NetworkName, "LabAdHoc");
            EXPECT_EQ(e.Channel, 3);
        }
        // Three cards are in the IBSS, and each lists the two others.
        EXPECT_EQ(stations, 2);
        for (size_t other = 0; other < 3; ++other) {
            const ScanEntry* e = entryAt(world.adapters()[other].address.data());
            if (other == joined) {
                EXPECT_EQ(e, nullptr) << "the card itself is no other station";
                continue;
            }
            ASSERT_NE(e, nullptr) << other;
            EXPECT_EQ(e->Kind, kScanKindStation);
            // Names and addresses count from 1 while the index counts from 0: index 2 is
            // lab-station-3, with an IP address ending in 3.
            EXPECT_EQ(e->StationName, "lab-station-" + std::to_string(other + 1));
            EXPECT_EQ(e->IpAddress[3], int(other + 1));
            // Only the upper byte is compared: any value from 0x2800 to 0x28FF gives 40.
            EXPECT_EQ(e->SignalNoise >> 8, 40);
        }
    }
    // The joiner scanned: LabAdHoc is in its table as a network too.
    bool network = false;
    // CommG is still attached to the card at index 1, from the last turn of the loop above.
    for (int i = 0; i < CommG.ScanCount; ++i)
        network |= CommG.ScanTable[i].Kind == kScanKindAdHocNetwork &&
                   std::string(CommG.ScanTable[i].NetworkName) == "LabAdHoc";
    EXPECT_TRUE(network);
}

}  // namespace
