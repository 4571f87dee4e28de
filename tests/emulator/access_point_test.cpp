#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "emulator/radio/access_point.h"
#include "emulator/radio/frame_header.h"
#include "emulator/radio/management_frame.h"
#include "emulator/radio/medium.h"
#include "tests/emulator/radio_endpoints.h"

namespace emulator {
namespace {

using test::dataFrame;
using test::onlyIf;
using test::RecordingEndpoint;

using Frame = std::vector<uint8_t>;

// These are frame control words with the low byte first on the air: 0x0108 is the bytes 08 01,
// data type then the To DS flag, as the hand-written short frame in the table spells out. From DS
// is the flag 0x02, and an ad hoc frame has neither.
constexpr uint16_t kToDs = 0x0108;
constexpr uint16_t kFromDs = 0x0208;
constexpr uint16_t kAdHoc = 0x0008;

const MacAddress kBssid{0x02, 0xAA, 0, 0, 0, 1};
const MacAddress kOtherBssid{0x02, 0xAA, 0, 0, 0, 2};
const MacAddress kFirst{0x02, 0, 0, 0, 0, 1};
const MacAddress kSecond{0x02, 0, 0, 0, 0, 2};
const MacAddress kStranger{0x02, 0, 0, 0, 0, 9};
const MacAddress kWiredHost{0x02, 0xEE, 0, 0, 0, 5};
const MacAddress kBroadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The low bit of the first octet is set, which marks a group address, so such a frame is expected
// both on the air and on the wire, just like a broadcast.
const MacAddress kMulticast{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};

// The address at offset, zeros for a frame too short to hold it.
MacAddress addressAt(const Frame& frame, size_t offset) {
    MacAddress address{};
    // The test table includes a four-byte frame, so the length is checked before any iterator is
    // formed past the end.
    if (frame.size() >= offset + address.size())
        std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(offset), address.size(),
                    address.begin());
    return address;
}

struct WiredFrame {
    MacAddress destination;
    MacAddress source;
    Frame body;

    // Memberwise equality lets EXPECT_EQ compare whole vectors of wired frames, addresses and body
    // together.
    bool operator==(const WiredFrame&) const = default;
};

class RecordingWire : public WiredPort {
  public:
    void fromAir(const MacAddress& destination, const MacAddress& source,
                 std::span<const uint8_t> body) override {
        // The span only refers to the caller's bytes, so the body is copied to outlive the call.
        frames.push_back({destination, source, {body.begin(), body.end()}});
    }

    std::vector<WiredFrame> frames;
};

class AccessPointTest : public ::testing::Test {
  protected:
    // The body runs after the members are built, so the endpoints and the access point already
    // exist here. The stranger is attached to the same channel but deliberately not associated,
    // which keeps it a pure listener.
    AccessPointTest() {
        medium.attach(first, 6);
        medium.attach(second, 6);
        medium.attach(stranger, 6);
        ap.associate(kFirst);
        ap.associate(kSecond);
        ap.setWiredPort(&wire);
    }

    // The frames the access point sent, as the stranger (never associated) hears them, their
    // sequence numbers cleared.
    std::vector<Frame> sentByAp(size_t heardBefore) const {
        std::vector<Frame> frames = stranger.unnumbered();
        // Skips what the stranger had heard before the step under test, so the caller must count
        // in any station transmission that comes ahead of the relay.
        return {frames.begin() + static_cast<std::ptrdiff_t>(heardBefore), frames.end()};
    }

    // The medium is declared first because the access point takes a reference to it in its own
    // initialiser.
    Medium medium;
    AccessPoint ap{medium, kBssid, "LabNet", 6};
    RecordingEndpoint first, second, stranger;
    RecordingWire wire;
    const Frame body{0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00, 0x45, 0x00};
};

// Runs each frame through the shared fixture and compares differences, not totals, because the
// logs and counters keep growing from case to case. The address order in To DS frames is BSSID,
// source, destination.
TEST_F(AccessPointTest, StationFramesGoToTheAirTheWireOrNowhere) {
    const struct {
        const char* name;
        RecordingEndpoint* sender;
        Frame frame;
        bool onAir;
        bool onWire;
        uint64_t unassociated;
    } cases[] = {
        {"to an associated station", &first, dataFrame(kToDs, kBssid, kFirst, kSecond, body), true,
         false, 0},
        {"broadcast", &first, dataFrame(kToDs, kBssid, kFirst, kBroadcast, body), true, true, 0},
        {"multicast", &second, dataFrame(kToDs, kBssid, kSecond, kMulticast, body), true, true, 0},
        {"to a station not associated", &first, dataFrame(kToDs, kBssid, kFirst, kWiredHost, body),
         false, true, 0},
        {"from a station not associated", &stranger,
         dataFrame(kToDs, kBssid, kStranger, kFirst, body), false, false, 1},
        {"for another access point", &first, dataFrame(kToDs, kOtherBssid, kFirst, kSecond, body),
         false, false, 0},
        {"from the distribution system", &first, dataFrame(kFromDs, kBssid, kFirst, kSecond, body),
         false, false, 0},
        {"ad hoc", &first, dataFrame(kAdHoc, kBssid, kFirst, kSecond, body), false, false, 0},
        {"management frame", &first, dataFrame(0x0100, kBssid, kFirst, kSecond, body), false, false,
         0},
        {"shorter than a header", &first, Frame{0x08, 0x01, 0, 0}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stranger also hears the station's own transmission, one frame ahead of any relay, so
        // that frame is skipped. When the stranger sends, it does not hear itself and nothing is
        // added.
        const size_t heardBefore = stranger.heard.size() + (c.sender == &stranger ? 0 : 1);
        const size_t wiredBefore = wire.frames.size();
        const uint64_t unassociatedBefore = ap.counters().unassociated;
        // In a To DS frame the second address, at 10, is the source and the third, at 16, is the
        // destination. They are read from the case's frame so the table need not repeat them.
        const MacAddress source = addressAt(c.frame, 10);
        const MacAddress destination = addressAt(c.frame, 16);

        medium.transmit(*c.sender, c.frame);

        // The expected relay moves the destination to the first address, puts the BSSID second and
        // the source third. It is built for each case, and onlyIf turns it into an empty list
        // where nothing should be sent.
        const Frame relayed = dataFrame(kFromDs, destination, kBssid, source, body);
        EXPECT_EQ(sentByAp(heardBefore), onlyIf(c.onAir, relayed));
        const std::vector<WiredFrame> wired(wire.frames.begin() + wiredBefore, wire.frames.end());
        EXPECT_EQ(wired, onlyIf(c.onWire, WiredFrame{destination, source, body}));
        EXPECT_EQ(ap.counters().unassociated - unassociatedBefore, c.unassociated);
    }
}

TEST_F(AccessPointTest, RelayReachesTheDestinationWithAddressesRewritten) {
    medium.transmit(first, dataFrame(kToDs, kBssid, kFirst, kSecond, body));

    // The second station hears the frame twice, once straight from the sender and once relayed,
    // because both share the channel. The sender hears just the relay.
    EXPECT_EQ(second.unnumbered(),
              (std::vector<Frame>{dataFrame(kToDs, kBssid, kFirst, kSecond, body),
                                  dataFrame(kFromDs, kSecond, kBssid, kFirst, body)}));
    EXPECT_EQ(first.unnumbered(),
              std::vector<Frame>{dataFrame(kFromDs, kSecond, kBssid, kFirst, body)});
    EXPECT_EQ(ap.counters().relayed, 1u);
}

TEST_F(AccessPointTest, DisassociatedStationIsDroppedAndNotRelayedTo) {
    ap.disassociate(kSecond);
    EXPECT_FALSE(ap.isAssociated(kSecond));
    EXPECT_TRUE(ap.isAssociated(kFirst));

    medium.transmit(second, dataFrame(kToDs, kBssid, kSecond, kFirst, body));
    medium.transmit(first, dataFrame(kToDs, kBssid, kFirst, kSecond, body));

    // The one frame the first station hears is the second's direct transmission. A relay of it
    // would have made two.
    EXPECT_EQ(first.frames().size(), 1u);
    EXPECT_EQ(ap.counters().unassociated, 1u);
    // With the second station gone from the association list, a frame addressed to it counts as
    // bound for the wired side.
    EXPECT_EQ(wire.frames, (std::vector<WiredFrame>{{kSecond, kFirst, body}}));
}

TEST_F(AccessPointTest, InjectedFramesReachStationsAsFromDsFrames) {
    const struct {
        const char* name;
        MacAddress destination;
        bool sent;
    } cases[] = {
        {"associated station", kFirst, true},
        {"broadcast", kBroadcast, true},
        {"station not associated", kStranger, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No station transmits here, so unlike the station test nothing extra is added to the
        // count.
        const size_t heardBefore = stranger.heard.size();
        EXPECT_EQ(ap.inject(c.destination, kWiredHost, body), c.sent);
        const Frame frame = dataFrame(kFromDs, c.destination, kBssid, kWiredHost, body);
        EXPECT_EQ(sentByAp(heardBefore), onlyIf(c.sent, frame));
    }
    EXPECT_EQ(first.unnumbered(),
              (std::vector<Frame>{dataFrame(kFromDs, kFirst, kBssid, kWiredHost, body),
                                  dataFrame(kFromDs, kBroadcast, kBssid, kWiredHost, body)}));
    // The counter moves for the two frames sent and not for the refused one, which goes to
    // unknownStation instead.
    EXPECT_EQ(ap.counters().fromWire, 2u);
    EXPECT_EQ(ap.counters().unknownStation, 1u);
    // Injected frames, the broadcast included, must not be handed back to the wire they came from.
    EXPECT_TRUE(wire.frames.empty());
}

TEST(AccessPoint, KeepsItsIdentityAndRefusesChannelsOutsideTheBand) {
    Medium medium;
    // 14 is the highest channel accepted, and 15 below makes the constructor throw.
    const AccessPoint ap(medium, kBssid, "LabNet", 14);
    EXPECT_EQ(ap.bssid(), kBssid);
    EXPECT_EQ(ap.ssid(), "LabNet");
    EXPECT_EQ(medium.channelOf(ap), 14);
    EXPECT_THROW(AccessPoint(medium, kOtherBssid, "LabNet", 15), std::invalid_argument);
    {
        // The inner scope ends this access point's life before the transmission below. If its
        // destructor left it attached, the medium would deliver to a dead object, and the delivery
        // count would not stay 0.
        const AccessPoint gone(medium, kOtherBssid, "Other", 3);
        EXPECT_EQ(medium.channelOf(gone), 3);
    }
    RecordingEndpoint station;
    medium.attach(station, 3);
    medium.transmit(station, dataFrame(kToDs, kOtherBssid, kFirst, kSecond, Frame{1}));
    EXPECT_EQ(medium.counters().deliveries, 0u);
}

// A station that speaks the management exchanges to one access point over the air and reads
// the answers addressed to it.
class ManagingStation : public test::OwningEndpoint {
  public:
    ManagingStation(Medium& medium, uint8_t number)
        : OwningEndpoint({0x02, 0x10, 0, 0, 0, number}), medium_(medium) {
        medium_.attach(*this, 6);
    }

    // The status of the authentication answer; none when nothing came.
    std::optional<uint16_t> authenticate() {
        send(Management::Authentication, authenticationBody({0, 1, kStatusSuccess}));
        const auto answer = lastFrom(Management::Authentication);
        if (!answer)
            return std::nullopt;
        return parseAuthentication(answer->body)->status;
    }
    std::optional<AssociationResponseBody> associate() {
        send(Management::AssociationRequest,
             associationRequestBody({.capability = 0,
                                     .listenInterval = 1,
                                     .currentAccessPoint = std::nullopt,
                                     .ssid = "LabNet",
                                     .rates = kAccessPointRates}));
        const auto answer = lastFrom(Management::AssociationResponse);
        if (!answer)
            return std::nullopt;
        return parseAssociationResponse(answer->body);
    }
    void leave(Management how) { send(how, reasonBody(kReasonLeaving)); }

  private:
    void send(Management subtype, const std::vector<uint8_t>& body) {
        heard.clear();
        Frame frame;
        writeManagementFrame({.subtype = subtype,
                              .destination = kBssid,
                              .source = address,
                              .bssid = kBssid,
                              .body = body},
                             frame);
        sequence_.stamp(frame);
        medium_.transmit(*this, frame);
    }
    std::optional<ManagementFrame> lastFrom(Management subtype) const {
        for (auto h = heard.rbegin(); h != heard.rend(); ++h) {
            const auto frame = parseManagementFrame(h->frame);
            if (frame && frame->subtype == subtype && frame->source == kBssid)
                return frame;
        }
        return std::nullopt;
    }

    Medium& medium_;
    SequenceCounter sequence_;
};

TEST(AccessPointTable, AStationBeyondTheLimitIsRefusedAndALeavingStationFreesItsId) {
    Medium medium;
    AccessPoint ap(medium, kBssid, "LabNet", 6, 3);
    std::vector<std::unique_ptr<ManagingStation>> stations;
    for (uint8_t i = 1; i <= 4; ++i)
        stations.push_back(std::make_unique<ManagingStation>(medium, i));
    ManagingStation& first = *stations[0];
    ManagingStation& second = *stations[1];
    ManagingStation& third = *stations[2];
    ManagingStation& fourth = *stations[3];

    for (uint16_t id = 1; id <= 3; ++id) {
        ManagingStation& s = *stations[id - 1u];
        EXPECT_EQ(s.authenticate(), kStatusSuccess);
        const auto answer = s.associate();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, kStatusSuccess);
        EXPECT_EQ(answer->associationId & 0x3FFF, id);
    }
    EXPECT_EQ(fourth.authenticate(), kStatusApFull);
    EXPECT_FALSE(ap.isAuthenticated(fourth.address));
    EXPECT_EQ(fourth.associate()->status, kStatusRefused);
    EXPECT_EQ(ap.stations(), 3u);
    EXPECT_EQ(ap.associationId(first.address), 1);  // a known station asks again: kept
    EXPECT_EQ(first.authenticate(), kStatusSuccess);
    EXPECT_EQ(first.associate()->associationId & 0x3FFF, 1);

    const struct {
        const char* name;
        ManagingStation* leaving;
        Management how;
        bool stillKept;
    } leaves[] = {
        {"disassociated", &second, Management::Disassociation, true},
        {"deauthenticated", &third, Management::Deauthentication, false},
    };
    for (const auto& c : leaves) {
        SCOPED_TRACE(c.name);
        const uint16_t id = ap.associationId(c.leaving->address);
        c.leaving->leave(c.how);
        EXPECT_FALSE(ap.isAssociated(c.leaving->address));
        EXPECT_EQ(ap.isAuthenticated(c.leaving->address), c.stillKept);
        if (!c.stillKept) {
            EXPECT_EQ(fourth.authenticate(), kStatusSuccess);  // its place in the table
            EXPECT_EQ(c.leaving->authenticate(), kStatusApFull);
        }
        ManagingStation& next = c.stillKept ? *c.leaving : fourth;
        const auto answer = next.associate();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, kStatusSuccess);
        EXPECT_EQ(answer->associationId & 0x3FFF, id);  // the id freed, not a new one
    }
}

TEST(AccessPointTable, TheLimitIsOneToTheHighestAssociationId) {
    Medium medium;
    EXPECT_THROW(AccessPoint(medium, kBssid, "LabNet", 6, 0), std::invalid_argument);
    EXPECT_THROW(AccessPoint(medium, kBssid, "LabNet", 6, kMaxAssociationId + 1),
                 std::invalid_argument);
    AccessPoint ap(medium, kBssid, "LabNet", 6, kMaxAssociationId);
    for (uint16_t i = 0; i < kMaxAssociationId; ++i)
        EXPECT_TRUE(ap.associate({0x02, 0x20, 0, 0, uint8_t(i >> 8), uint8_t(i)}));
    EXPECT_FALSE(ap.associate(kStranger));
    EXPECT_EQ(ap.associationId({0x02, 0x20, 0, 0, 0x07, 0xD6}), kMaxAssociationId);
}

TEST(AdHoc, StationsOfOneCellHearEachOtherDirectly) {
    Medium medium;
    AccessPoint ap(medium, kBssid, "LabNet", 1);
    ap.associate(kFirst);
    RecordingEndpoint first, second;
    medium.attach(first, 1);
    medium.attach(second, 1);
    // With neither DS flag the addresses are destination, source, BSSID. The sender is associated
    // with the access point on this channel, so the test shows that the flags, not the
    // association, keep the frame from being relayed.
    const Frame frame = dataFrame(kAdHoc, kSecond, kFirst, kOtherBssid, Frame{7, 7});

    medium.transmit(first, frame);

    EXPECT_EQ(second.frames(), std::vector<Frame>{frame});
    EXPECT_EQ(ap.counters().relayed + ap.counters().unassociated, 0u);
    // A count of one means the station's frame was the only transmission, with no relay behind it.
    EXPECT_EQ(medium.counters().carried, 1u);
}

}  // namespace
}  // namespace emulator
