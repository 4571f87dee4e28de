// The device channel CommG against an adapter of the driver under the host, on the
// emulated air with the access point "LabNet".
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "emulator/card/firmware_image.h"
#include "emulator/card/smart_card_slot.h"
#include "emulator/card/station_firmware.h"
#include "emulator/radio/access_point.h"
#include "interface/kranman/request_codes.h"
#include "outside/devlink/kran_comm.h"
#include "outside/devlink/kranman_channel.h"
#include "outside/kranman/station_manager.h"
#include "tests/driver/card_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

constexpr emulator::MacAddress kLabNet = {0x02, 0x4C, 0x41, 0x42, 0x00, 0x01};
constexpr emulator::MacAddress kCardAddress = {0x02, 0x57, 0x36, 0x00, 0x00, 0x07};
constexpr uint16_t kLabNetSignal = 57;

// A SIM that keeps the units it receives and answers each with the set response.
struct RecordingSim : emulator::SmartCardSlot {
    std::vector<uint8_t> transmit(std::span<const uint8_t> command) override {
        // The span is only a view of the caller's bytes, so the unit is copied; tests look at it
        // after the call has returned.
        units.emplace_back(command.begin(), command.end());
        return response;
    }
    std::vector<Bytes> units;
    Bytes response = {0x90, 0x00};
};

// VERIFY CHV1 with its eight PIN bytes.
const Bytes kVerify = {0xA0, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF};

// Puts the global CommG on top of a running driver, card and access point. CommG outlives each
// test, so whatever SetUp attaches has to be detached again in TearDown.
class DevlinkTest : public CardFixture {
  public:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
        downloadImage("kran.bin", emulator::buildFirmwareImage({0x0362, 1, 4}, 2000));
        ASSERT_TRUE(card.attachMedium(medium, 1));
        // The signal is set before the miniport starts and before a scan runs, so that scan
        // results carry 57 for this access point.
        ASSERT_TRUE(medium.setSignal(labNet, kLabNetSignal));
        miniport = &initialize();
        ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS);
        // The last entry of adapters() is the one that initialize() has just bound, so this must
        // come after it. The lambda captures this rather than the host, so the host is looked up
        // at each call.
        manager = std::make_unique<kranman::StationManager>(kranman, kranman.adapters().back(),
                                                            [this] { host->pumpInterrupts(); });
        channel = std::make_unique<devlink::KranmanChannel>(
            kranman, kranman.adapters().back(), *manager, [this] { host->pumpInterrupts(); });
        card.setSmartCard(&sim);
        // Attaching already makes CommG read the channel, so it comes last, when the adapter is
        // bound and the SIM is in the reader.
        CommG.attach(channel.get());
    }
    // CommG is detached while the channel still exists. Otherwise the global would keep a pointer
    // to an object that is destroyed with the fixture.
    void TearDown() override {
        CommG.attach(nullptr);
        CardFixture::TearDown();
    }

    // Only the first ScanCount entries count as filled. The result is null when no name matches,
    // and otherwise points into CommG's own table, so it shows whatever a later refresh puts
    // there.
    const ScanEntry* entryNamed(const std::string& name) const {
        for (int i = 0; i < CommG.ScanCount; ++i)
            if (CommG.ScanTable[i].NetworkName == name)
                return &CommG.ScanTable[i];
        return nullptr;
    }

    emulator::AccessPoint labNet{medium, kLabNet, "LabNet", 6};
    ndis::MiniportAdapter* miniport = nullptr;
    std::unique_ptr<kranman::StationManager> manager;
    std::unique_ptr<devlink::KranmanChannel> channel;
    RecordingSim sim;
};

// Copies the six bytes so that EXPECT_EQ compares and prints contents; comparing the raw arrays
// would compare pointers.
Bytes addressOf(const uint8_t* bytes) {
    return Bytes(bytes, bytes + 6);
}

TEST_F(DevlinkTest, ScanTableListsTheAccessPointWithItsChannelAndSignal) {
    EXPECT_EQ(CommG.ScanCount, 0);
    // The scan runs through the manager, not through CommG, so the table is checked only after
    // refresh() has read the new results.
    ASSERT_TRUE(manager->scan());
    CommG.refresh();
    ASSERT_EQ(CommG.ScanCount, 1);
    const ScanEntry* e = entryNamed("LabNet");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kind, kScanKindAccessPoint);
    EXPECT_EQ(addressOf(e->Address), Bytes(kLabNet.begin(), kLabNet.end()));
    EXPECT_EQ(e->Channel, 6);
    // What the access points page reads: signal in the high byte, noise in the low one.
    EXPECT_EQ(e->SignalNoise >> 8, kLabNetSignal);
    EXPECT_EQ(e->SignalNoise & 0xFF, kScanNoiseLevel);
    EXPECT_TRUE(e->Flags & kScanListedInInfrastructure);
    EXPECT_GT(e->RateCount, 0);
    EXPECT_EQ(e->Workload, -1);
}

TEST_F(DevlinkTest, CardAddressIsTheCardsAddress) {
    const emulator::MacAddress first = card.stationAddress();
    // Without a non-zero address here, the next check could be met by the six zero bytes that
    // CommG shows when there is no card.
    ASSERT_NE(first, emulator::MacAddress{});
    EXPECT_EQ(addressOf(CommG.CardAddress), Bytes(first.begin(), first.end()));

    // The 6 in byte 8 is the length of the address that follows: ten bytes of header and six of
    // address make sixteen bytes of input.
    Bytes set = {0, 0, 0, 0, 0x04, 0x04, 0, 0, 6, 0};
    set.insert(set.end(), kCardAddress.begin(), kCardAddress.end());
    ASSERT_EQ(channel->request(REQ_SET_ATTRIBUTE, set, 4)->status, 0u);
    CommG.refresh();
    EXPECT_EQ(addressOf(CommG.CardAddress), Bytes(kCardAddress.begin(), kCardAddress.end()));
}

TEST_F(DevlinkTest, LinkFollowsJoiningAndLeaving) {
    ASSERT_TRUE(manager->scan());
    ASSERT_TRUE(manager->connect("LabNet"));
    CommG.refresh();
    EXPECT_NE(CommG.LinkUp, 0);
    EXPECT_GE(CommG.ConnectionHandle, 0);
    EXPECT_STREQ(CommG.NetworkName, "LabNet");
    EXPECT_EQ(CommG.ModeFlags & kModeAdHoc, 0);
    EXPECT_EQ(CommG.Secure, 0);

    // No refresh() follows, so CloseConnection itself has to bring the link, handle and name up to
    // date. The scan table is not part of the connection and keeps its one entry.
    EXPECT_NE(CommG.CloseConnection(), 0);
    EXPECT_EQ(CommG.LinkUp, 0);
    EXPECT_LT(CommG.ConnectionHandle, 0);
    EXPECT_STREQ(CommG.NetworkName, "");
    EXPECT_EQ(CommG.ScanCount, 1) << "the networks in range stay listed";
}

TEST_F(DevlinkTest, AnAdHocNetworkSetsTheModeFlag) {
    ASSERT_TRUE(manager->startAdHoc("adhoc", 3));
    CommG.refresh();
    EXPECT_NE(CommG.LinkUp, 0);
    EXPECT_STREQ(CommG.NetworkName, "adhoc");
    EXPECT_EQ(CommG.ModeFlags & kModeAdHoc, kModeAdHoc);
}

TEST_F(DevlinkTest, CommandUnitReachesTheReaderAndItsStatusWordComesBack) {
    ASSERT_NE(CommG.SmartCardReset(), 0);
    // Differs from the SIM's default 90 00, so the bytes checked below can only come from this
    // response.
    sim.response = {0x98, 0x04};
    Bytes command = kVerify;
    unsigned char answer[2] = {};
    // Goes in as the room in the answer buffer and comes back as the number of bytes written,
    // status word included.
    int answerLength = 2;
    ASSERT_NE(CommG.SmartCardTransmit(command.data(), int(command.size()), answer, &answerLength),
              0);
    EXPECT_EQ(sim.units.back(), kVerify);
    EXPECT_EQ(answerLength, 2);
    EXPECT_EQ(Bytes(answer, answer + 2), (Bytes{0x98, 0x04}));
    EXPECT_NE(CommG.SmartCardPowerOff(), 0);
    EXPECT_EQ(CommG.SmartCardPowerOff(), 0) << "the session is closed already";
}

TEST_F(DevlinkTest, AnswersThatAreNotWholeFail) {
    struct Case {
        const char* what;
        Bytes command;
        Bytes response;
        int room;
    };
    // The room covers data and status word together: 15 bytes of data and 2 of status need 17. The
    // last three rows each break one condition of a whole exchange.
    const Case cases[] = {
        {"data and status word fit", kVerify, {0x01, 0x02, 0x90, 0x00}, 4},
        {"GET RESPONSE with its data",
         {0xA0, 0xC0, 0x00, 0x00, 0x0F},
         Bytes(15, 0x3F) + Bytes{0x90, 0x00},
         17},
        {"no room for the answer", kVerify, {0x01, 0x02, 0x90, 0x00}, 3},
        {"no status word", kVerify, {}, 2},
        {"a unit without its P2", {0xA0, 0xC0, 0x00}, {0x90, 0x00}, 2},
    };
    // No SmartCardReset comes first, so the rows that succeed also show that a transmit needs no
    // earlier reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.response = c.response;
        Bytes command = c.command;
        Bytes answer(c.room + 1, 0xEE);
        int answerLength = c.room;
        // An exchange is whole when the answer fits, holds at least the two status bytes, and the
        // command has its four header bytes CLA, INS, P1 and P2. A 4-byte response with room for 3
        // fails the first condition, an empty one the second, a 3-byte command the third.
        const bool whole =
            c.room >= int(c.response.size()) && c.response.size() >= 2 && c.command.size() >= 4;
        EXPECT_EQ(CommG.SmartCardTransmit(command.data(), int(command.size()), answer.data(),
                                          &answerLength) != 0,
                  whole);
        if (whole) {
            EXPECT_EQ(answerLength, int(c.response.size()));
            EXPECT_EQ(Bytes(answer.begin(), answer.begin() + answerLength), c.response);
        } else {
            // A failed call leaves the length as the caller set it, so it can't be taken for a
            // count of received bytes.
            EXPECT_EQ(answerLength, c.room);
        }
    }
}

TEST_F(DevlinkTest, NoCardInTheReaderFails) {
    // SetUp put the SIM in, so it is taken out here while the adapter stays bound; the failures
    // below come from the empty reader alone.
    card.setSmartCard(nullptr);
    Bytes command = kVerify;
    unsigned char answer[2];
    int answerLength = 2;
    EXPECT_EQ(CommG.SmartCardReset(), 0);
    EXPECT_EQ(CommG.SmartCardTransmit(command.data(), int(command.size()), answer, &answerLength),
              0);
    EXPECT_EQ(CommG.SmartCardPowerOff(), 0);
}

// Without an adapter, and after it went.
TEST_F(DevlinkTest, WithoutAnAdapterNoCardNoLinkAndTheCallsFail) {
    ASSERT_TRUE(manager->scan());
    ASSERT_TRUE(manager->connect("LabNet"));
    // The detached round has to run first, because the second one destroys the host and with it
    // the adapter for good.
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "adapter gone" : "none attached");
        if (gone) {
            // Attaching again makes CommG read the live adapter once more. Otherwise the empty
            // values checked below could be left over from the round before.
            CommG.attach(channel.get());
            // Destroying the host halts the adapter, while the channel stays attached and has to
            // report the loss itself.
            host.reset();
            CommG.refresh();
        } else {
            CommG.attach(nullptr);
        }
        EXPECT_EQ(CommG.LinkUp, 0);
        EXPECT_EQ(CommG.ScanCount, 0);
        EXPECT_LT(CommG.ConnectionHandle, 0);
        EXPECT_EQ(addressOf(CommG.CardAddress), Bytes(6, 0));
        EXPECT_STREQ(CommG.NetworkName, "");
        Bytes command = kVerify;
        unsigned char answer[2];
        int answerLength = 2;
        EXPECT_EQ(CommG.SmartCardReset(), 0);
        EXPECT_EQ(
            CommG.SmartCardTransmit(command.data(), int(command.size()), answer, &answerLength), 0);
        EXPECT_EQ(CommG.SmartCardPowerOff(), 0);
        EXPECT_EQ(CommG.CloseConnection(), 0);
    }
}

// Six pairs of hex digits and five colons give 17 characters. They are appended to the text
// already there, so the buffer needs room for both and the terminator: 5 + 17 + 1 = 23 bytes here.
TEST(Print802Address, AppendsSeventeenCharacters) {
    char text[64] = "MAC: ";
    unsigned char address[6] = {0x00, 0x1A, 0xFF, 0x0B, 0xC4, 0x7E};
    Print802Address(text, address);
    EXPECT_STREQ(text, "MAC: 00:1A:FF:0B:C4:7E");
}

TEST(KranComm, MembersLieInTheirOrder) {
    const char* order[] = {
        reinterpret_cast<const char*>(&CommG.LinkUp),
        reinterpret_cast<const char*>(&CommG.SmartCardInUse),
        reinterpret_cast<const char*>(&CommG.CardAddress),
        reinterpret_cast<const char*>(&CommG.Secure),
        reinterpret_cast<const char*>(&CommG.ScanTable),
        reinterpret_cast<const char*>(&CommG.ScanCount),
        reinterpret_cast<const char*>(&CommG.ConnectionHandle),
        reinterpret_cast<const char*>(&CommG.NetworkName),
        reinterpret_cast<const char*>(&CommG.ModeFlags),
    };
    // Checks that the addresses ascend, which pins the order of the members but not their exact
    // offsets. Moving one of the listed members past another makes it fail.
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
    EXPECT_EQ(sizeof(CommG.ScanTable) / sizeof(CommG.ScanTable[0]), 128u);
}

// A channel whose adapter reports a set station state and current BSS, or set replies.
class SetChannel final : public devlink::DeviceChannel {
  public:
    std::optional<devlink::DeviceReply> request(uint32_t code, std::vector<uint8_t>,
                                                uint32_t) override {
        // A set reply takes precedence over the built-in answers, so a test can spoil one request
        // code and leave the others working.
        if (const auto set = replies.find(code); set != replies.end())
            return set->second;
        // Four zero bytes, the length 6 in two bytes with the low one first, then the address
        // 02:01:02:03:04:05. A test that sets nothing thus still has a card.
        if (code == REQ_GET_ATTRIBUTE)
            return devlink::DeviceReply{0, {0, 0, 0, 0, 6, 0, 2, 1, 2, 3, 4, 5}};
        // Codes without an answer of their own are refused here too, not just the current BSS of a
        // station that isn't linked.
        if (code != REQ_READ_CURRENT_BSS || !state.linkUp)
            return devlink::DeviceReply{RESULT_NOT_IN_BSS, {}};
        // The description follows four leading bytes, so a full reply is 4 +
        // sizeof(BssDescription) bytes long.
        Bytes out(4, 0);
        const auto* raw = reinterpret_cast<const uint8_t*>(&current);
        out.insert(out.end(), raw, raw + sizeof(current));
        return devlink::DeviceReply{0, out};
    }
    devlink::StationState station() const override { return state; }
    bool leave() override { return false; }
    // The count never moves, so the tests make CommG read new state by attaching the channel
    // again.
    uint64_t changes() const override { return 0; }

    devlink::StationState state;
    BssDescription current{};
    std::map<uint32_t, devlink::DeviceReply> replies;
};

BssDescription bssWith(uint16_t capability) {
    BssDescription d{};
    d.Capability = capability;
    return d;
}

TEST(KranCommState, SecureAndModeFollowTheJoinedNetwork) {
    struct Case {
        uint16_t capability;
        int32_t secure;
        uint8_t mode;
    };
    // In the 802.11 capability field bit 0 marks an access point's network, bit 1 an ad hoc one
    // and bit 4 privacy. 0x0012 is therefore ad hoc with privacy: Secure is 1 and the ad hoc flag
    // is set.
    const Case cases[] = {
        {0x0001, 0, 0},
        {0x0011, 1, 0},
        {0x0002, 0, kModeAdHoc},
        {0x0012, 1, kModeAdHoc},
    };
    SetChannel channel;
    channel.state.linkUp = true;
    channel.state.networkName = "Net";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capability);
        channel.current = bssWith(c.capability);
        CommG.attach(&channel);
        EXPECT_NE(CommG.LinkUp, 0);
        EXPECT_EQ(CommG.Secure, c.secure);
        EXPECT_EQ(CommG.ModeFlags, c.mode);
    }
    // The channel is a local variable, so CommG has to let go of it before the test returns.
    CommG.attach(nullptr);
}

TEST(KranCommState, ScanTableKeepsAtMostItsRoomAndKnowsAdHocStations) {
    SetChannel channel;
    // Five more than fit, so copying without a limit would run past the table. The ad hoc entry
    // sits at index 1, well inside the part that is kept.
    channel.state.scanTable.assign(kScanTableRoom + 5, bssWith(0x0001));
    channel.state.scanTable[1] = bssWith(0x0002);
    CommG.attach(&channel);
    EXPECT_EQ(CommG.ScanCount, kScanTableRoom);
    EXPECT_EQ(CommG.ScanTable[0].Kind, kScanKindAccessPoint);
    EXPECT_EQ(CommG.ScanTable[0].Flags & kScanListedInInfrastructure, kScanListedInInfrastructure);
    EXPECT_EQ(CommG.ScanTable[1].Kind, kScanKindAdHocNetwork) << "a network, not a station";
    EXPECT_EQ(CommG.ScanTable[1].Flags & kScanListedInInfrastructure, 0);
    EXPECT_EQ(CommG.LinkUp, 0);
    CommG.attach(nullptr);
}

// Replies are outside input: each is read only as far as it reaches.
TEST(KranCommState, RepliesTooShortForWhatTheyClaimAreRefused) {
    SetChannel channel;
    channel.state.linkUp = true;
    channel.state.networkName = "Net";
    channel.current = bssWith(0x0002);
    struct Case {
        const char* what;
        uint32_t code;
        Bytes output;
    };
    // Each reply ends before what its fields announce. The stations reply claims 9 entries and
    // stops after 12 bytes, the vendor frame claims 200 bytes and holds one, and the reader's
    // answer claims 40 and holds one.
    const Case cases[] = {
        {"address: a length of 6 and no address", REQ_GET_ATTRIBUTE, {0, 0, 0, 0, 6, 0}},
        {"address: nothing", REQ_GET_ATTRIBUTE, {}},
        {"current BSS: cut", REQ_READ_CURRENT_BSS, Bytes(4 + sizeof(BssDescription) - 1, 0)},
        {"stations: more claimed than held",
         REQ_READ_STATIONS,
         {0, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}},
        {"vendor frame: longer than held",
         REQ_READ_VENDOR_FRAME,
         {0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0x08}},
        {"reader: answer longer than held", REQ_SUBCOMMAND_13, {0, 0, 0, 0, 40, 0, 0, 0, 0x90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel.replies = {{c.code, devlink::DeviceReply{0, c.output}}};
        CommG.attach(&channel);
        const bool noCard = c.code == REQ_GET_ATTRIBUTE;
        EXPECT_EQ(addressOf(CommG.CardAddress) == Bytes(6, 0), noCard);
        // A cut reply costs only what depends on it. The link is reported down without a card
        // address or a readable BSS, but stays up when the stations, vendor frame or reader reply
        // is cut.
        EXPECT_EQ(CommG.LinkUp != 0, !noCard && c.code != REQ_READ_CURRENT_BSS);
        unsigned char command[] = {0xA0, 0xC0, 0x00, 0x00, 0x02};
        unsigned char answer[64];
        int answerLength = sizeof answer;
        // Fails in each round: the reader's own row has the cut answer, and in the others this
        // channel refuses the reader's code because no reply is set for it.
        EXPECT_EQ(CommG.SmartCardTransmit(command, sizeof command, answer, &answerLength) != 0,
                  false);
    }
    CommG.attach(nullptr);
}

}  // namespace
}  // namespace test
