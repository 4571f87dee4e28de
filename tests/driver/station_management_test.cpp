// End to end through the host and the management driver's policy: adapters scan the
// emulated air, join "LabNet" through its access point, or start and join an IBSS, and
// pass Ethernet frames.
#include "driver/hostif/registers.h"
#include "emulator/card/firmware_image.h"
#include "emulator/card/station_firmware.h"
#include "interface/kranman/request_codes.h"

#include <set>
#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "outside/corekit/registry_areas.h"
#include "outside/kranman/station_manager.h"
#include "tests/driver/data_path_fixture.h"

namespace test {
namespace {

// The first octet 0x02 marks these as locally administered individual addresses. They differ from
// one another, so an association or a delivered frame can be tied to one party.
constexpr emulator::MacAddress kLabNet = {0x02, 0x4C, 0x41, 0x42, 0x00, 0x01};
constexpr emulator::MacAddress kElsewhere = {0x02, 0x4C, 0x41, 0x42, 0x00, 0x02};
constexpr emulator::MacAddress kSecondAddress = {0x02, 0x57, 0x36, 0x00, 0x00, 0x02};

// One adapter as the tests see it, from the bound protocol above to the manager that steers it.
// The miniport is borrowed from the host, while the manager and the sent packets are owned here.
struct Station {
    ndis::MiniportAdapter* miniport = nullptr;
    ndis::RecordingProtocol protocol;
    std::unique_ptr<kranman::StationManager> manager;
    Mac address{};
    // A send returns pending, so its packet has to outlive the call. Keeping them all, in order,
    // also gives expectDelivered the list it compares the received frames with.
    std::vector<std::unique_ptr<ndis::OwnedPacket>> sent;
};

// Two cards share one medium with two access points on different channels. SetUp brings both
// adapters up to a bound protocol with a manager each, but joins no network; each test does that
// itself.
class StationManagementTest : public CardFixture {
  public:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
        // The adapters download their firmware, at start and at every reset.
        downloadImage("kran.bin", emulator::buildFirmwareImage({0x0362, 1, 4}, 2000));
        // The address is set while the model is still held here, since the move into the card
        // leaves this pointer empty. It must be in place before the adapter starts, because
        // start() compares the address the driver reports with the card's.
        auto model = std::make_unique<emulator::StationFirmware>(second);
        model->setLong(emulator::kLongStationAddress, kSecondAddress);
        second.setFirmwareModel(std::move(model));
        // Port 0x340 and interrupt 11 are repeated in the setup passed to initialize() below; the
        // two places must agree for the second adapter to find this card.
        host->bus().attach(0x340, 16, 11, second);
        ASSERT_TRUE(card.attachMedium(medium, 1));
        ASSERT_TRUE(second.attachMedium(medium, 1));
        // The order matters: start() takes the newest entry of kranman.adapters() for its manager,
        // and the tests address a's adapter as adapters()[0]. Starting b first would swap the two.
        start(a, initialize(), card);
        start(b, initialize(setup(0x340, 11)), second);
    }

    // Takes an initialized adapter to the state the tests begin from: bound, its address known,
    // its packet filter set and a manager attached. It must run before another adapter is
    // initialized, as adapters().back() has to be this one.
    void start(Station& s, ndis::MiniportAdapter& m, const emulator::Card& c) {
        ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
        s.miniport = &m;
        host->bind(m, s.protocol);
        // The protocol's queries at binding: the station address, then its packet filter.
        ASSERT_EQ(host->query(m, OID_802_3_CURRENT_ADDRESS, s.address.data(), 6).status,
                  NDIS_STATUS_PENDING);
        host->pumpInterrupts();
        ASSERT_EQ(s.address, c.stationAddress());
        ASSERT_EQ(host->set(m, OID_GEN_CURRENT_PACKET_FILTER, &kProtocolFilter, 4).status,
                  NDIS_STATUS_SUCCESS);
        // The callback lets the manager have the host's interrupts delivered while it works, as
        // nothing else pumps them during a scan or a connect.
        s.manager = std::make_unique<kranman::StationManager>(kranman, kranman.adapters().back(),
                                                              [this] { host->pumpInterrupts(); });
    }

    // The payload excludes the 14-byte Ethernet header: 46 gives a frame of 60 bytes and 1500 one
    // of 1514, each in a single buffer. The pump afterwards carries the frame through before the
    // next step looks at the result.
    void send(Station& from, const Station& to, size_t payload) {
        from.sent.push_back(
            std::make_unique<ndis::OwnedPacket>(ethernet(to.address, from.address, 0x0800, payload),
                                                std::vector<UINT>{UINT(14 + payload)}));
        ASSERT_EQ(host->send(*from.miniport, from.sent.back()->packet()), NDIS_STATUS_PENDING);
        host->pumpInterrupts();
    }

    // Searches the whole recorded history, so it tells that a connect was indicated at some time,
    // not that the link is up now.
    static bool connectedIndicated(const Station& s) {
        for (auto& e : s.protocol.statusEvents())
            if (e.kind == ndis::StatusEvent::Indicate && e.status == NDIS_STATUS_MEDIA_CONNECT)
                return true;
        return false;
    }

    // Channels 6 and 11 decide which names each range finds in the channel range test; changing
    // one means reworking that table.
    emulator::AccessPoint labNet{medium, kLabNet, "LabNet", 6};
    emulator::AccessPoint elsewhere{medium, kElsewhere, "Elsewhere", 11};
    emulator::Card second;
    Station a, b;
};

std::vector<std::string> namesIn(const std::vector<BssDescription>& table) {
    std::vector<std::string> names;
    // The name is taken by its length, not up to a terminator. The braces copy the length into a
    // temporary, because emplace_back takes references and a field of a packed record cannot be
    // bound to one.
    for (const BssDescription& d : table)
        names.emplace_back(reinterpret_cast<const char*>(d.Ssid), uint32_t{d.SsidLength});
    return names;
}

// Frames from one station reach the other, byte for byte.
void expectDelivered(const Station& from, const Station& to) {
    // Both lists run from the start of the test, so this fits only tests where all that one
    // station sent went to the other, which received nothing else. Equal counts also keep the
    // indexing below in range.
    ASSERT_EQ(to.protocol.frames().size(), from.sent.size());
    for (size_t i = 0; i < from.sent.size(); ++i) {
        // The protocol records a frame in two parts, and header plus look-ahead must make up the
        // whole frame for the comparison to hold.
        Bytes got = to.protocol.frames()[i].header;
        got.insert(got.end(), to.protocol.frames()[i].lookAhead.begin(),
                   to.protocol.frames()[i].lookAhead.end());
        EXPECT_EQ(got, from.sent[i]->bytes());
    }
}

TEST_F(StationManagementTest, ScanJoinAuthenticateAssociateAndPassFramesThroughTheAccessPoint) {
    ASSERT_TRUE(a.manager->scan());
    EXPECT_THAT(namesIn(a.manager->scanTable()),
                ::testing::UnorderedElementsAre("LabNet", "Elsewhere"));
    ASSERT_TRUE(a.manager->connect("LabNet"));
    EXPECT_TRUE(a.manager->linkUp());
    EXPECT_EQ(a.manager->networkName(), "LabNet");
    EXPECT_TRUE(labNet.isAssociated(a.address));
    EXPECT_TRUE(connectedIndicated(a));
    EXPECT_EQ(context(*a.miniport)->MediaState, MEDIA_CONNECTED);
    EXPECT_EQ(card.channel(), 6);

    ASSERT_TRUE(b.manager->scan());
    ASSERT_TRUE(b.manager->connect("LabNet"));
    // 46 and 1500 are the smallest and largest Ethernet payloads. Three sizes in two directions
    // make the six relayed frames expected below.
    for (size_t payload : {46u, 200u, 1500u}) {
        send(a, b, payload);
        send(b, a, payload);
    }
    expectDelivered(a, b);
    expectDelivered(b, a);
    EXPECT_EQ(labNet.counters().relayed, 6u);

    ASSERT_TRUE(a.manager->leave());
    EXPECT_FALSE(a.manager->linkUp());
    EXPECT_FALSE(context(*a.miniport)->ModeFlags & FLAG_IN_BSS);
    EXPECT_TRUE(context(*a.miniport)->ModeFlags & FLAG_LINK_WATCH)
        << "the loss is reported by the watch";
}

// The scan covers "MINCHANNEL" to "MAXCHANNEL" of the global settings as they stand at each
// scan; without a valid range it covers channels 1 to 11.
TEST_F(StationManagementTest, TheScanCoversTheChannelRangeOfTheGlobalSettings) {
    struct Value {
        const char* name;
        DWORD type;
        std::string data;  // a number's decimal digits for REG_DWORD
    };
    // LabNet is on channel 6 and Elsewhere on 11, so 1 to 10 finds the first, 10 to 13 the second
    // and 12 to 13 neither. The rejected settings are chosen to show the fallback: taken
    // literally, 0 to 6 would miss Elsewhere and 7 to 14 would miss LabNet, yet both names must
    // appear.
    const struct {
        const char* what;
        std::vector<Value> values;
        std::vector<std::string> found;
    } cases[] = {
        {"no settings", {}, {"LabNet", "Elsewhere"}},
        {"1 to 10", {{"MINCHANNEL", REG_DWORD, "1"}, {"MAXCHANNEL", REG_DWORD, "10"}}, {"LabNet"}},
        {"1 to 13",
         {{"MINCHANNEL", REG_DWORD, "1"}, {"MAXCHANNEL", REG_DWORD, "13"}},
         {"LabNet", "Elsewhere"}},
        {"10 to 13, names in any case",
         {{"minchannel", REG_DWORD, "10"}, {"MaxChannel", REG_DWORD, "13"}},
         {"Elsewhere"}},
        {"12 to 13", {{"MINCHANNEL", REG_DWORD, "12"}, {"MAXCHANNEL", REG_DWORD, "13"}}, {}},
        {"lowest above highest",
         {{"MINCHANNEL", REG_DWORD, "11"}, {"MAXCHANNEL", REG_DWORD, "1"}},
         {"LabNet", "Elsewhere"}},
        {"channel 14",
         {{"MINCHANNEL", REG_DWORD, "7"}, {"MAXCHANNEL", REG_DWORD, "14"}},
         {"LabNet", "Elsewhere"}},
        {"channel 0",
         {{"MINCHANNEL", REG_DWORD, "0"}, {"MAXCHANNEL", REG_DWORD, "6"}},
         {"LabNet", "Elsewhere"}},
        {"only the highest", {{"MAXCHANNEL", REG_DWORD, "6"}}, {"LabNet", "Elsewhere"}},
        {"text values",
         {{"MINCHANNEL", REG_SZ, "7"}, {"MAXCHANNEL", REG_SZ, "13"}},
         {"LabNet", "Elsewhere"}},
    };
    for (const auto& c : cases) {
        // Starts each case from an empty key, or a value left by the case before would complete a
        // range that is meant to lack one. The result is not checked, as the key may not exist
        // yet.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kGlobalSettingsKey);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGlobalSettingsKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const Value& v : c.values) {
            // Converted for text values too, which works because the data of each case is decimal
            // digits. A REG_SZ value is then stored from the string itself, with its terminator
            // counted in the size.
            const DWORD number = DWORD(std::stoul(v.data));
            const bool dword = v.type == REG_DWORD;
            ASSERT_EQ(RegSetValueExA(key, v.name, 0, v.type,
                                     dword ? reinterpret_cast<const BYTE*>(&number)
                                           : reinterpret_cast<const BYTE*>(v.data.c_str()),
                                     dword ? sizeof number : DWORD(v.data.size() + 1)),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
        ASSERT_TRUE(a.manager->scan()) << c.what;
        EXPECT_THAT(namesIn(a.manager->scanTable()), ::testing::UnorderedElementsAreArray(c.found))
            << c.what;
    }
}

TEST_F(StationManagementTest, AnIbssStartedByOneIsFoundAndJoinedByTheOther) {
    ASSERT_TRUE(a.manager->startAdHoc("adhoc", 3));
    EXPECT_TRUE(a.manager->linkUp());
    ASSERT_TRUE(b.manager->scan());
    EXPECT_THAT(namesIn(b.manager->scanTable()), ::testing::Contains("adhoc"));
    ASSERT_TRUE(b.manager->connect("adhoc"));
    EXPECT_TRUE(context(*b.miniport)->ModeFlags & FLAG_IBSS);
    // Equal BSSIDs show that b joined a's cell and did not start one of its own under the same
    // name. Vectors are used because comparing the arrays directly would compare their addresses.
    EXPECT_EQ(std::vector<uint8_t>(context(*a.miniport)->CurrentBss.Bssid,
                                   context(*a.miniport)->CurrentBss.Bssid + 6),
              std::vector<uint8_t>(context(*b.miniport)->CurrentBss.Bssid,
                                   context(*b.miniport)->CurrentBss.Bssid + 6));
    send(a, b, 100);
    send(b, a, 100);
    expectDelivered(a, b);
    expectDelivered(b, a);
}

TEST_F(StationManagementTest, DeauthenticationAndDisassociationUndoTheLink) {
    ASSERT_TRUE(a.manager->scan());
    ASSERT_TRUE(a.manager->connect("LabNet"));
    Adapter* x = context(*a.miniport);
    // The access point's address fills bytes 4 to 9 and the reason starts at byte 10; the rest
    // stays zero. The same bytes serve for the deauthentication below.
    Bytes disassociate(12, 0);
    std::copy(kLabNet.begin(), kLabNet.end(), disassociate.begin() + 4);
    disassociate[10] = 8;  // a reason: subcommand 10
    auto r = kranman.submit(kranman.adapters()[0], REQ_DISASSOCIATE, disassociate, 8);
    host->pumpInterrupts();
    ASSERT_EQ(r->status(), 0u);
    EXPECT_FALSE(x->ModeFlags & FLAG_TX_ENABLED);
    EXPECT_FALSE(x->ModeFlags & FLAG_ASSOCIATED);
    EXPECT_TRUE(x->ModeFlags & FLAG_LINK_WATCH);
    EXPECT_FALSE(labNet.isAssociated(a.address));
    // The station entry must outlive the disassociation with just its association undone, since
    // the deauthentication that follows looks it up again and expects the authentication flag to
    // be cleared.
    EXPECT_FALSE(FindStation(x, kLabNet.data())->Flags & STA_ASSOC);

    auto deauth = kranman.submit(kranman.adapters()[0], REQ_DEAUTHENTICATE, disassociate, 8);
    host->pumpInterrupts();
    ASSERT_EQ(deauth->status(), 0u);
    EXPECT_FALSE(FindStation(x, kLabNet.data())->Flags & STA_AUTH);
    EXPECT_FALSE(a.manager->linkUp()) << "the card reported the loss";
}

// Runs hang checks on both adapters, as NDIS does every two seconds, until the adapter
// reset itself (or gave up); answers the reset's status.
NDIS_STATUS RecoverBy(ndis::Host& host, ndis::MiniportAdapter& m, ndis::MiniportAdapter& other) {
    // Twenty rounds stand for some forty seconds of NDIS time. Failure is returned both when no
    // reset was asked for and when the reset itself failed, and the caller treats the two alike.
    for (int tick = 0; tick < 20; ++tick) {
        host.checkForHang(other);
        const auto check = host.checkForHang(m);
        host.pumpInterrupts();
        if (check.resetAsked)
            return check.resetStatus;
    }
    return NDIS_STATUS_FAILURE;
}

// A way to break a's card and the way to undo it. Injection and mending are separate so that
// recovery can be tried while the fault still lasts.
struct Fault {
    const char* what;
    std::function<void(StationManagementTest&)> inject;
    std::function<void(StationManagementTest&)> mend;
};

TEST_F(StationManagementTest, RecoveryRestartsTheCardAndTrafficFlowsAgain) {
    // The fatal event is raised once and needs no mending. The other two persist until mend clears
    // them, so a reset tried in the meantime may fail.
    const Fault faults[] = {
        {"fatal event", [](auto& t) { t.card.raiseEvents(EV_FATAL); }, [](auto&) {}},
        {"removed and reinserted", [](auto& t) { t.card.faults().signature = 0xFFFF; },
         [](auto& t) { t.card.faults().signature.reset(); }},
        {"silenced", [](auto& t) { t.card.faults().completeOnPoll = 1u << 30; },
         [](auto& t) { t.card.faults().completeOnPoll = 0; }},
    };
    ASSERT_TRUE(a.manager->scan() && a.manager->connect("LabNet"));
    ASSERT_TRUE(b.manager->scan() && b.manager->connect("LabNet"));
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        // Frames, image blocks and resets add up over the rounds, so each round notes the counts
        // first and checks the growth.
        const size_t delivered = b.protocol.frames().size();
        send(a, b, 100);
        ASSERT_EQ(b.protocol.frames().size(), delivered + 1) << "traffic before the fault";
        const size_t blocks = card.blocks().size();
        const unsigned resets = kranman.report(kranman.adapters()[0])->resets;
        fault.inject(*this);
        // Traffic and a management request meet the fault.
        send(a, b, 100);
        // Left outstanding across the reset on purpose. It has to finish, but its status is not
        // checked, as the fault may have made it fail.
        auto request = kranman.submit(kranman.adapters()[0], REQ_SUBCOMMAND_2, Bytes(6, 0), 8);
        host->pumpInterrupts();
        NDIS_STATUS status = RecoverBy(*host, *a.miniport, *b.miniport);
        fault.mend(*this);
        // A first attempt that failed under a lasting fault gets a second one now that the card is
        // mended, and this one must succeed.
        if (status != NDIS_STATUS_SUCCESS)
            status = RecoverBy(*host, *a.miniport, *b.miniport);
        ASSERT_EQ(status, NDIS_STATUS_SUCCESS);
        EXPECT_TRUE(request->finished());
        EXPECT_GT(card.blocks().size(), blocks) << "the image went down again";
        EXPECT_GT(kranman.report(kranman.adapters()[0])->resets, resets)
            << "the management driver was told";
        Adapter* x = context(*a.miniport);
        EXPECT_FALSE(x->ModeFlags & FLAG_IN_BSS);

        // The management driver joins again and traffic flows.
        ASSERT_TRUE(a.manager->scan());
        ASSERT_TRUE(a.manager->connect("LabNet"));
        const size_t before = b.protocol.frames().size();
        send(a, b, 200);
        EXPECT_EQ(b.protocol.frames().size(), before + 1);
        uint32_t pooled = 0;
        // With no request under way, the free list must hold the full pool again. A record that
        // the reset dropped would make the count fall short, and one still queued would show in
        // PendingCount.
        for (CardRequest* r = x->RequestFreeList; r; r = r->PoolLink)
            ++pooled;
        EXPECT_EQ(pooled, kRequestPoolSize) << "no record lost";
        EXPECT_EQ(x->PendingCount, 0u);
        // Every packet completed at most once; none is held by the adapter any more.
        std::set<PNDIS_PACKET> completed;
        // The completions of all rounds so far are checked together. a.sent keeps its packets
        // alive throughout, so no address is reused and a repeated pointer means a packet
        // completed twice.
        for (auto& c : a.protocol.sendCompletions())
            EXPECT_TRUE(completed.insert(c.packet).second);
        EXPECT_TRUE(a.miniport->sendViolations().empty());
    }
}

}  // namespace
}  // namespace test
