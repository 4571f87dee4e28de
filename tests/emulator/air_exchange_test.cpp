// The management exchanges as the air carries them: what goes on the medium between a card and
// an access point, sequence numbers, retries under loss, signals from positions, beacons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "emulator/card/card.h"
#include "emulator/card/station_firmware.h"
#include "emulator/radio/access_point.h"
#include "emulator/radio/management_frame.h"
#include "emulator/radio/medium.h"
#include "tests/driver/seeds.h"
#include "tests/emulator/card_frames.h"
#include "tests/emulator/card_host.h"
#include "tests/emulator/card_station.h"

namespace emulator {
namespace {

using test::addressFields;
using test::manage;
using test::resultOf;

const MacAddress kLab = {0x02, 0xAA, 0, 0, 0, 1};
const MacAddress kFar = {0x02, 0xAA, 0, 0, 0, 2};
const MacAddress kCard = {0x02, 0x57, 0x36, 0, 0, 0x0A};
const MacAddress kIbss = {0x06, 0x12, 0x34, 0x56, 0x78, 0x9A};

struct Carried {
    std::vector<uint8_t> frame;
    uint8_t channel;
    uint64_t time;
};

class RecordingTap : public AirTap {
  public:
    void carried(std::span<const uint8_t> frame, uint8_t channel, uint16_t,
                 uint64_t microseconds) override {
        // A span owns no bytes, so the frame is copied here; the tests read it after the call that
        // carried it has returned.
        frames.push_back({{frame.begin(), frame.end()}, channel, microseconds});
    }
    std::vector<Carried> frames;
};

// Reads the little-endian sequence control at offset 22 and shifts out the four fragment bits:
// bytes 0x70, 0x00 give 7. The frame must hold at least 24 bytes.
uint16_t sequence(const std::vector<uint8_t>& frame) {
    return static_cast<uint16_t>((frame[22] | frame[23] << 8) >> 4);
}

// The retry flag is bit 0x08 of the second frame control byte.
bool retried(const std::vector<uint8_t>& frame) {
    return (frame[1] & 0x08) != 0;
}

// The second address starts at offset 10, after two bytes of frame control, two of duration and
// the six of the first address.
MacAddress sourceOf(const std::vector<uint8_t>& frame) {
    MacAddress a;
    std::copy_n(frame.begin() + 10, 6, a.begin());
    return a;
}

// Scans channel 6 and joins LabNet, then authenticates and associates; false at the first step
// that fails.
bool joinAndAssociate(Card& card) {
    const auto entries = test::entriesOf(manage(card, 4, test::scanFields({6}, "LabNet")));
    // The empty check must come first, because front() on an empty vector is undefined.
    if (entries.empty() || resultOf(card, 5, test::joinFields(entries.front())) != kResultOk)
        return false;
    if (manage(card, 6, addressFields(kLab, {0, 1})).front().result != kResultOk)
        return false;
    return resultOf(card, 8, test::concat({addressFields(kLab), std::vector<uint8_t>(6, 0)})) ==
           kResultOk;
}

class AirExchange : public ::testing::Test {
  protected:
    AirExchange() {
        medium.setTap(&tap);
        // The card starts on channel 1 while the access point is on 6, so the exchange works only
        // if scanning and joining move the card.
        test::startOnMedium(card, medium, 1, kCard);
    }

    // Beacons are left out because they come from the passing of time, not from the exchange, and
    // would make the expected lists depend on the clock. Frames that don't parse as management
    // frames are skipped too.
    std::vector<Management> subtypesFrom(const MacAddress& sender) const {
        std::vector<Management> found;
        for (const Carried& c : tap.frames) {
            const auto frame = parseManagementFrame(c.frame);
            if (frame && frame->source == sender && frame->subtype != Management::Beacon)
                found.push_back(frame->subtype);
        }
        return found;
    }

    // The medium is declared before the access point that is built on it, and so is destroyed
    // after the access point and the card.
    Medium medium;
    RecordingTap tap;
    AccessPoint lab{medium, kLab, "LabNet", 6};
    Card card;
};

TEST_F(AirExchange, AJoinIsProbesAuthenticationAndAssociationOnTheAir) {
    ASSERT_TRUE(joinAndAssociate(card));
    EXPECT_TRUE(lab.isAssociated(kCard));
    using M = Management;
    EXPECT_EQ(subtypesFrom(kCard),
              (std::vector<M>{M::ProbeRequest, M::ProbeRequest, M::ProbeRequest, M::ProbeRequest,
                              M::Authentication, M::AssociationRequest}));
    EXPECT_EQ(subtypesFrom(kLab),
              (std::vector<M>{M::ProbeResponse, M::ProbeResponse, M::ProbeResponse,
                              M::ProbeResponse, M::Authentication, M::AssociationResponse}));
    // Each sender counts its own frames from 0.
    for (const MacAddress& sender : {kCard, kLab}) {
        // Beacons are not filtered out here, since they would use up numbers of the same count. No
        // loss is set on this medium, so a gap or a repeated number fails.
        uint16_t next = 0;
        for (const Carried& c : tap.frames) {
            if (sourceOf(c.frame) == sender) {
                EXPECT_EQ(sequence(c.frame), next++);
            }
        }
    }
    for (const Carried& c : tap.frames)
        EXPECT_EQ(c.channel, 6);

    // Leaving tells the access point.
    ASSERT_EQ(resultOf(card, 0, std::vector<uint8_t>{0, 0}), kResultOk);
    // Checks both ends of the leave: the access point has dropped the authentication, and the last
    // thing the card sent was the deauthentication.
    EXPECT_FALSE(lab.isAuthenticated(kCard));
    EXPECT_EQ(subtypesFrom(kCard).back(), Management::Deauthentication);
}

TEST_F(AirExchange, AnAccessPointThatEndsTheAssociationIsHeard) {
    ASSERT_TRUE(joinAndAssociate(card));
    std::vector<uint8_t> frame;
    const std::vector<uint8_t> reason = reasonBody(8);
    writeManagementFrame({Management::Disassociation, kCard, kLab, kLab, reason}, frame);
    // 0x70 >> 4 is 7. With no beacon in between, the join used 0 to 5 from this address: four
    // probe responses, one authentication and one association response.
    frame[22] = 0x70;  // a sequence number of its own
    medium.transmit(lab, frame);
    const std::vector<test::InfoEvent> events = test::readInfoEvents(card);
    ASSERT_FALSE(events.empty());
    // Events are read oldest first, so back() is the newest; the join may have left others before
    // it.
    EXPECT_EQ(events.back().type, kInfoDisassociation);
    // The card must have changed its own state as well as reported the event: a request that needs
    // the association is now refused.
    EXPECT_EQ(resultOf(card, 12, addressFields(kLab)), kResultNotAssociated);
}

TEST_F(AirExchange, JoinsSurviveTenPercentLossAndRetriesAreDroppedAsDuplicates) {
    const std::vector<uint32_t> seeds = ::test::RunSeeds("air loss", 3);
    uint64_t retries = 0;
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed gets its own medium, tap, access point and card, so counters and sequence
        // numbers start fresh and a failing seed can be run by itself.
        Medium lossy;
        RecordingTap seen;
        lossy.setTap(&seen);
        lossy.setLoss(0.1);
        lossy.seedLoss(seed);
        AccessPoint ap{lossy, kLab, "LabNet", 6};
        Card station;
        test::startOnMedium(station, lossy, 1, kCard);
        for (int round = 0; round < 20; ++round) {
            // A management driver scans again when a scan found nothing.
            bool joined = false;
            for (int attempt = 0; attempt < 3 && !joined; ++attempt)
                joined = joinAndAssociate(station);
            ASSERT_TRUE(joined) << "round " << round;
            ASSERT_TRUE(ap.isAssociated(kCard));
            // Leaving ends the round, so that the next one has to join from the beginning instead
            // of finding the station still associated.
            ASSERT_EQ(resultOf(station, 0, std::vector<uint8_t>{0, 0}), kResultOk);
        }
        // Retries are summed over the seeds and checked once after the loop, whereas each seed by
        // itself must lose at least one frame.
        retries += lossy.counters().retries;
        EXPECT_GT(lossy.counters().lost, 0u);
        // A retry repeats the sender's last frame: its sequence number and its bytes.
        for (size_t i = 1; i < seen.frames.size(); ++i) {
            // The comparison relies on a retry directly following the attempt it repeats, with no
            // other frame carried in between.
            if (!retried(seen.frames[i].frame))
                continue;
            std::vector<uint8_t> first = seen.frames[i].frame;
            first[1] &= ~0x08;
            std::vector<uint8_t> before = seen.frames[i - 1].frame;
            // The flag is cleared on both sides because the frame before may itself be a retry, as
            // when the second attempt is lost and a third follows.
            before[1] &= ~0x08;
            EXPECT_EQ(first, before);
        }
        EXPECT_GT(station.waitingFrames() + ap.counters().duplicates, 0u);
    }
    EXPECT_GT(retries, 0u);
}

TEST(AirDuplicates, ARetryOfAFrameHeardIsDroppedAndANewOneKept) {
    Medium medium;
    AccessPoint ap{medium, kLab, "LabNet", 6};
    // Associates the card directly, without an exchange, so no earlier frames from the access
    // point affect the filter or the count.
    ap.associate(kCard);
    Card card;
    test::startOnMedium(card, medium, 6, kCard);
    // The control word is stored low byte first, so 0x0208 becomes 0x08, 0x02, and setting the
    // retry flag below turns the second byte into 0x0A.
    std::vector<uint8_t> frame = test::frame(0x0208, kCard, kLab, kFar);
    frame[22] = 0x50;
    medium.transmit(ap, frame);
    frame[1] |= 0x08;  // the same frame retried
    medium.transmit(ap, frame);
    EXPECT_EQ(card.waitingFrames(), 1u);
    frame[22] = 0x60;  // a new frame that is itself a retry
    medium.transmit(ap, frame);
    // The retry flag is still set from the step before and only the number went from 5 to 6. A
    // frame is thus dropped for repeating a number, not for the flag alone.
    EXPECT_EQ(card.waitingFrames(), 2u);
}

// Frames from ever new transmitters: the filter keeps the recent ones and forgets the oldest.
TEST(AirDuplicates, TheFilterKeepsItsRecentTransmittersAndForgetsTheOldest) {
    DuplicateFilter filter;
    // Spreads n over the last two address bytes, so 0x0123 ends in 0x01, 0x23 and values up to
    // 65535 stay distinct. The sequence number is the same throughout, which leaves the
    // transmitter as the only difference between frames.
    const auto from = [](size_t n, bool retry) {
        const MacAddress transmitter = {0x02, 0, 0, 0, uint8_t(n >> 8), uint8_t(n)};
        std::vector<uint8_t> frame = test::frame(retry ? 0x0808 : 0x0008, kCard, transmitter, kLab);
        frame[22] = 0x50;
        return frame;
    };
    const size_t many = 10 * DuplicateFilter::kTransmitters;
    // These calls also fill the filter: repeats() remembers the frame it is asked about, which the
    // checks below depend on.
    for (size_t n = 0; n < many; ++n)
        EXPECT_FALSE(filter.repeats(from(n, false)));
    EXPECT_TRUE(filter.repeats(from(many - 1, true)));
    // The last kTransmitters senders run from many - kTransmitters to many - 1, so this is the
    // oldest one still remembered. Sender 0 is long forgotten, and its retry passes as new.
    EXPECT_TRUE(filter.repeats(from(many - DuplicateFilter::kTransmitters, true)));
    EXPECT_FALSE(filter.repeats(from(0, true)));
}

TEST(AirSignal, ScanEntriesCarryTheSignalOfPositionsAndPathLoss) {
    Medium medium;
    AccessPoint near{medium, kLab, "LabNet", 6};
    AccessPoint far{medium, kFar, "Far", 6};
    Card card;
    test::startOnMedium(card, medium, 6, kCard);
    medium.setPosition(card, {0, 0});
    // With the card at the origin, 3 and 4 give a distance of 5, and 30 and 40 give 50.
    medium.setPosition(near, {3, 4});
    medium.setPosition(far, {30, 40});
    // Scans anew on each call, so a changed path loss shows up. The signal is the word after the
    // six BSSID bytes; -1 means no entry matched, which an unsigned 16-bit signal can't equal.
    const auto signalOf = [&](const MacAddress& bssid) {
        for (const auto& entry : test::entriesOf(manage(card, 4, test::scanFields({6}))))
            if (test::bssidOf(entry) == bssid)
                return int(test::get16(entry, 6));
        return -1;
    };
    EXPECT_EQ(signalOf(kLab), std::lround(Medium::kTransmitPower - Medium::pathLoss(5)));
    EXPECT_EQ(signalOf(kFar), std::lround(Medium::kTransmitPower - Medium::pathLoss(50)));
    EXPECT_GT(signalOf(kLab), signalOf(kFar));
    // A set path loss replaces the one from the positions: a loss of 95 leaves 25. It is set for
    // one order of the pair and must hold in both directions.
    medium.setPathLoss(card, far, 95);
    EXPECT_EQ(signalOf(kFar), 25);
    EXPECT_EQ(medium.signalBetween(far, card), 25);
    EXPECT_EQ(medium.signalBetween(card, far), 25);
}

TEST(AirBeacons, AccessPointsAndAStartedIbssBeaconAtTheirIntervals) {
    Medium medium;
    RecordingTap tap;
    medium.setTap(&tap);
    AccessPoint ap{medium, kLab, "LabNet", 6};
    Card starter;
    test::startOnMedium(starter, medium, 3, kCard);
    ASSERT_EQ(resultOf(starter, 11, test::startFields(kIbss, "Adhoc", 3, 2)), kResultOk);
    // An interval is 102,400 us, so one second holds nine whole ones: the ninth beacon falls at
    // 921,600 us and the tenth would be at 1,024,000.
    medium.advance(1'000'000);
    std::vector<uint64_t> apTimes, ibssTimes;
    for (const Carried& c : tap.frames) {
        const auto frame = parseManagementFrame(c.frame);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->subtype, Management::Beacon);
        (frame->bssid == kLab ? apTimes : ibssTimes).push_back(c.time);
    }
    ASSERT_EQ(apTimes.size(), 9u);  // every 100 time units of 1024 us
    for (size_t i = 0; i < apTimes.size(); ++i)
        EXPECT_EQ(apTimes[i], (i + 1) * 102'400);
    EXPECT_EQ(ibssTimes.size(), 9u);
    // Leaving ends the IBSS's beacons.
    ASSERT_EQ(resultOf(starter, 0, std::vector<uint8_t>{0, 0}), kResultOk);
    // Cleared after the leave, so that frames sent by leaving are not counted with the beacons.
    tap.frames.clear();
    medium.advance(1'000'000);
    // By two seconds the access point has reached its 19th beacon, at 1,945,600 us; less the nine
    // before, that makes ten. A second sender would add to them.
    EXPECT_EQ(tap.frames.size(), 10u);
}

}  // namespace
}  // namespace emulator
