/*
 * Checks the medium's directory of networks, which is looked up by BSSID or by channel. Entries
 * come from access points, which announce themselves while they exist, and from attached endpoints
 * that announce a BSS by hand. The tests follow entries from announcement through replacement to
 * removal by destruction, withdrawal or detachment.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "tests/emulator/radio_endpoints.h"

namespace emulator {
namespace {

using test::RecordingEndpoint;

const MacAddress kLab = {0x02, 0xAA, 0, 0, 0, 1};
const MacAddress kIbss = {0x06, 0, 0, 0, 0, 7};
const MacAddress kOtherIbss = {0x06, 0, 0, 0, 0, 8};

// Reduces the entries to their addresses, keeping the medium's order, so a test can compare a
// channel's whole list at once.
std::vector<MacAddress> bssidsOf(const std::vector<Bss>& bsses) {
    std::vector<MacAddress> bssids;
    for (const Bss& bss : bsses)
        bssids.push_back(bss.bssid);
    return bssids;
}

// Leaves the signal unset, since the medium fills it in from the announcing endpoint.
Bss ibss(const MacAddress& bssid, uint8_t channel) {
    return {.bssid = bssid,
            .ssid = "Adhoc",
            .channel = channel,
            .capability = kCapabilityIbss,
            .rates = {0x82}};
}

class Directory : public ::testing::Test {
  protected:
    Directory() { medium.attach(station, 3, 22); }

    Medium medium;
    RecordingEndpoint station;
};

TEST_F(Directory, AccessPointsAnnounceTheirBssUntilGone) {
    {
        AccessPoint lab(medium, kLab, "LabNet", 6);
        // Set after construction, and the entry must still report 61, so the signal cannot be one
        // fixed at announcement.
        medium.setSignal(lab, 61);
        const std::optional<Bss> found = medium.findBss(kLab);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->ssid, "LabNet");
        EXPECT_EQ(found->channel, 6);
        EXPECT_EQ(found->capability, kCapabilityEss);
        EXPECT_EQ(found->rates, kAccessPointRates);
        EXPECT_EQ(found->beaconInterval, kAccessPointBeaconInterval);
        EXPECT_EQ(found->signal, 61);
        // The entry points at the live object, so it has to disappear with it, which the checks
        // after the scope confirm.
        EXPECT_EQ(found->accessPoint, &lab);
        EXPECT_EQ(bssidsOf(medium.bssesOn(6)), std::vector<MacAddress>{kLab});
        EXPECT_TRUE(medium.bssesOn(3).empty());
    }
    EXPECT_EQ(medium.findBss(kLab), std::nullopt);
    EXPECT_TRUE(medium.bssesOn(6).empty());
}

TEST_F(Directory, AnnouncementsAreKeptByBssidUntilWithdrawnOrDetached) {
    RecordingEndpoint stranger;
    // The cases build on each other in order. Announcing a BSSID again moves its entry from
    // channel 3 to 4, and the three refused announcements for that BSSID must leave the moved
    // entry alone.
    const struct {
        const char* name;
        const AirEndpoint* by;
        Bss bss;
        bool accepted;
    } cases[] = {
        {"first", &station, ibss(kIbss, 3), true},
        {"second", &station, ibss(kOtherIbss, 3), true},
        {"first moved", &station, ibss(kIbss, 4), true},
        {"channel 0", &station, ibss(kIbss, 0), false},
        {"channel 15", &station, ibss(kIbss, 15), false},
        {"unattached", &stranger, ibss(kIbss, 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(medium.announce(*c.by, c.bss), c.accepted) << c.name;
    EXPECT_EQ(bssidsOf(medium.bssesOn(3)), std::vector<MacAddress>{kOtherIbss});
    EXPECT_EQ(bssidsOf(medium.bssesOn(4)), std::vector<MacAddress>{kIbss});
    // 22 is the signal the station was attached with, which the announcement did not mention.
    EXPECT_EQ(medium.bssesOn(4).front().signal, 22);

    medium.withdraw(kOtherIbss);
    EXPECT_TRUE(medium.bssesOn(3).empty());
    // Detaching removes what the endpoint announced, with no withdrawal needed.
    medium.detach(station);
    EXPECT_EQ(medium.findBss(kIbss), std::nullopt);
}

}  // namespace
}  // namespace emulator
