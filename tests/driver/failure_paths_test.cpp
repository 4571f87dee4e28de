// The driver's failure paths through its entry points: halt, reset, timeouts and refusals
// while requests, packets and management frames are outstanding. Every request completes
// exactly once, every record goes back where it belongs, and nothing stays charged.
#include <map>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/registers.h"
#include "emulator/card/firmware_image.h"
#include "emulator/radio/access_point.h"
#include "interface/kranman/request_codes.h"
#include "outside/kranman/station_manager.h"
#include "tests/driver/data_path_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

using emulator::CardError;
using emulator::CommandClass;
using emulator::Delivery;
using emulator::ResponseKind;

constexpr uint32_t kStuck = 1u << 30;  // the card sits on its commands

class FailurePathsTest : public DataPathFixture {
  public:
    // A management frame of the management driver: a data frame to the access point.
    std::shared_ptr<kranman::Request> sendFrame() {
        Bytes frame(24 + 8, 0);
        frame[0] = 0x08;
        std::copy(kAccessPoint.begin(), kAccessPoint.end(), frame.begin() + 4);
        std::copy(kAccessPoint.begin(), kAccessPoint.end(), frame.begin() + 16);
        return submit(REQ_SEND_FRAME, u32(0) + u16(uint16_t(frame.size())) + u16(0) + frame);
    }
    const kranman::AdapterReport report() const {
        return *kranman.report(kranman.adapters().back());
    }
    size_t completions(PNDIS_PACKET p) const {
        size_t n = 0;
        for (auto& c : protocol.sendCompletions())
            n += c.packet == p;
        return n;
    }
    size_t statusEvents(ndis::StatusEvent::Kind kind) const {
        size_t n = 0;
        for (auto& e : miniport->statusEvents())
            n += e.kind == kind;
        return n;
    }
    StationEntry* accessPoint() { return FindStation(a, kAccessPoint.data()); }
};

// With the card working on a command, that request is both the current and the buffer-
// waiting one: halt completes it once, and the packets queued behind it go back too.
TEST_F(FailurePathsTest, HaltCompletesEachOutstandingRequestOnce) {
    card.faults().completeOnPoll = kStuck;
    uint8_t address[6];
    ASSERT_EQ(host->query(*miniport, OID_802_3_CURRENT_ADDRESS, address, 6).status,
              NDIS_STATUS_PENDING);
    auto waiting = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0});
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 60)), NDIS_STATUS_PENDING);
    ASSERT_EQ(a->State, STATE_WAIT_DONE);
    ASSERT_EQ(a->SendQueueCount, 3u);
    const size_t queriesCompleted = statusEvents(ndis::StatusEvent::QueryComplete);

    host->halt(*miniport);
    EXPECT_EQ(statusEvents(ndis::StatusEvent::QueryComplete), queriesCompleted + 1);
    EXPECT_TRUE(waiting->completed());
    EXPECT_EQ(waiting->status(), REQ_STATUS_FAILED);
    EXPECT_EQ(report().strayCompletions, 0u);
    EXPECT_EQ(report().outstandingAtGone, 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(completions(packet(i)), 1u) << "queued packet " << i;
    EXPECT_TRUE(miniport->sendViolations().empty());
}

// A management frame waits for its transmit status in the packets' queue; the reset gives
// the management driver its record back (failed), and only packets go back to the pool.
TEST_F(FailurePathsTest, ResetCompletesAManagementFrameAndReclaimsOnlyPackets) {
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    auto frame = sendFrame();
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 60)), NDIS_STATUS_PENDING);
    ASSERT_EQ(QueueLength(&a->ResponseQueues[0]), 2u);
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    ASSERT_EQ(check().resetStatus, NDIS_STATUS_SUCCESS);

    EXPECT_TRUE(frame->completed());
    EXPECT_EQ(frame->status(), REQ_STATUS_FAILED);
    EXPECT_EQ(pooled(), kRequestPoolSize);
    EXPECT_EQ(a->PendingCount, 0u);
    EXPECT_EQ(completions(packet(0)), 1u) << "given back by the wrapper";
    EXPECT_EQ(miniport->packetsReturnedAtReset(), 1u);
    EXPECT_TRUE(miniport->sendViolations().empty());
}

// However a scan ends, the next one runs.
TEST_F(FailurePathsTest, EveryEndOfAScanLetsTheNextOneRun) {
    const Bytes scan(0x5C, 0);
    struct Case {
        const char* what;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"refused",
         [&] {
             card.plan({.only = CommandClass::Management, .refusal = CardError::UnknownCommand});
         }},
        {"retry refused",
         [&] {
             card.plan({.only = CommandClass::Management,
                        .refusal = CardError::BuffersBusy,
                        .freeAfterReads = 2,
                        .retryRefusal = CardError::UnknownCommand});
         }},
        {"answered with an error",
         [&] {
             card.plan({.only = CommandClass::Management, .reply = emulator::Reply{0x0101, {}}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fail();
        auto failed = submit(REQ_SCAN, scan);
        ASSERT_TRUE(failed->completed());
        EXPECT_NE(failed->status(), REQ_STATUS_SUCCESS);
        EXPECT_EQ(a->ScanActive, 0);
        auto next = submit(REQ_SCAN, scan);
        ASSERT_TRUE(next->completed());
        EXPECT_EQ(next->status(), REQ_STATUS_SUCCESS);
    }
    // A scan refused because another runs leaves that one running.
    card.plan({.only = CommandClass::Management, .delivery = Delivery::Held});
    auto running = submit(REQ_SCAN, scan);
    auto refused = submit(REQ_SCAN, scan);
    EXPECT_EQ(refused->status(), RESULT_SCAN_RUNNING);
    EXPECT_NE(a->ScanActive, 0);
    card.releaseHeld(0);
    host->pumpInterrupts();
    EXPECT_EQ(running->status(), REQ_STATUS_SUCCESS);
    EXPECT_EQ(a->ScanActive, 0);
}

// A request timing out from its response queue while a packet is the card's current
// request leaves that packet current: the reset that follows completes it.
TEST_F(FailurePathsTest, ATimeoutLeavesTheCurrentRequestInPlace) {
    card.plan({.only = CommandClass::Management, .delivery = Delivery::Never});
    auto lost = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0});
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(check().resetAsked);
    card.faults().completeOnPoll = kStuck;
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 60)), NDIS_STATUS_PENDING);
    ASSERT_NE(a->CurrentRequest, nullptr) << "the packet";
    ASSERT_EQ(a->State, STATE_WAIT_DONE);
    card.faults().completeOnPoll = 0;
    const auto fifth = check();
    EXPECT_TRUE(fifth.resetAsked);
    EXPECT_EQ(lost->status(), REQ_STATUS_TIMEOUT);
    EXPECT_EQ(completions(packet(0)), 1u);
    EXPECT_EQ(pooled(), kRequestPoolSize);
    EXPECT_EQ(a->PendingCount, 0u);
}

// After a reset for a queue that did not move, an adapter with nothing to do asks for no
// more resets.
TEST_F(FailurePathsTest, AnIdleAdapterIsNotResetAgain) {
    ASSERT_EQ(submit(REQ_SET_ATTRIBUTE, u32(0) + u32(0x8001) + u16(1) + Bytes{0})->status(), 0u);
    card.faults().completeOnPoll = kStuck;
    auto stuck = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0});
    auto behind = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{2, 0});
    EXPECT_FALSE(check().resetAsked);
    card.faults().completeOnPoll = 0;
    ASSERT_TRUE(check().resetAsked);
    ASSERT_TRUE(stuck->finished() && behind->finished());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(check().resetAsked) << "check " << i << " after the reset";
}

// Every way a management frame ends gives up its station's charge.
TEST_F(FailurePathsTest, EveryEndOfAManagementFrameEndsItsCharge) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"refused",
         [&] { card.plan({.only = CommandClass::Transmit, .refusal = CardError::UnknownCommand}); },
         [] {}},
        {"failed status",
         [&] {
             card.plan({.only = CommandClass::Transmit, .reply = emulator::Reply{0, {0x05, 0x80}}});
         },
         [] {}},
        {"timed out",
         [&] { card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never}); },
         [&] {
             for (int i = 0; i < 5; ++i)
                 check();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t errors = accessPoint()->Details.TxErrors;
        c.fail();
        auto frame = sendFrame();
        c.end();
        ASSERT_TRUE(frame->completed());
        EXPECT_NE(frame->status(), REQ_STATUS_SUCCESS);
        ASSERT_NE(accessPoint(), nullptr);
        EXPECT_EQ(accessPoint()->Outstanding, 0u);
        EXPECT_FALSE(accessPoint()->Flags & STA_TX_PENDING);
        EXPECT_EQ(uint32_t{accessPoint()->Details.TxErrors}, errors + 1);
    }
    // At a reset the entry, charged no more, goes with the BSS.
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    auto frame = sendFrame();
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    ASSERT_EQ(check().resetStatus, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(frame->completed());
    EXPECT_EQ(accessPoint(), nullptr);
}

TEST_F(FailurePathsTest, AFrameStatusTooShortToReadIsAFailure) {
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    auto frame = sendFrame();
    const uint32_t tag = a->NextSequence - 1;
    card.injectRawResponse(ResponseKind::TransmitStatus, 4, {uint16_t(tag), uint16_t(tag >> 16)});
    host->pumpInterrupts();
    ASSERT_TRUE(frame->completed());
    EXPECT_EQ(frame->status(), REQ_STATUS_FAILED);
    EXPECT_EQ(uint32_t{accessPoint()->Details.TxErrors}, 1u);
    EXPECT_EQ(accessPoint()->Outstanding, 0u);
}

// A card that fails while the adapter only receives: the handler leaves it alone (no
// information read, no doze) and the next hang check asks for the reset.
TEST_F(FailurePathsTest, ACardThatFailsWhileReceivingIsReset) {
    struct Case {
        const char* what;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"read never completes", [&] { card.faults().completeOnPoll = kStuck; }},
        {"fatal event during the read", [&] { card.faults().fatalOnCommand = CMD_READ_FRAME; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(a->State, STATE_DEAD);
        c.fail();
        const size_t commands = card.commands().size();
        host->runSerialised([&] {
            card.injectRawFrame(28, std::vector<uint16_t>(14, 0));
            card.raiseInfoEvent(6, Bytes(4, 0));
        });
        EXPECT_EQ(a->State, STATE_DEAD);
        for (size_t i = commands; i < card.commands().size(); ++i)
            EXPECT_NE(card.commands()[i], CMD_READ_INFO) << "a command to the dead card";
        card.faults() = {};
        const auto next = check();
        EXPECT_TRUE(next.resetAsked);
        EXPECT_EQ(next.resetStatus, NDIS_STATUS_SUCCESS);
        joinInfrastructure();
    }
}

// A refused frame read leaves the frame with the card: the adapter lives and reads it.
TEST_F(FailurePathsTest, ARefusedFrameReadIsReadAgain) {
    card.faults().refuseCommand =
        emulator::Faults::Refusal{CMD_READ_FRAME, CardError::UnknownCommand};
    card.injectRawFrame(4 + 24 + 8 + 20, std::vector<uint16_t>(28, 0x0101));
    host->pumpInterrupts();
    EXPECT_NE(a->State, STATE_DEAD);
    EXPECT_EQ(card.waitingFrames(), 0u);
    EXPECT_FALSE(check().resetAsked);
}

TEST_F(FailurePathsTest, AShortAttributeWriteWithoutItsValueIsAnsweredAtOnce) {
    struct Case {
        uint32_t id;
        size_t inputBytes;
        uint32_t submitResult;
    };
    const Case cases[] = {
        {0x10, 11, kranman::kSubmitCompleted},
        {0x10, 12, kranman::kSubmitPending},
        {0x200, 13, kranman::kSubmitCompleted},
        {0x200, 14, kranman::kSubmitPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputBytes);
        Bytes input = u32(0) + u32(c.id) + u16(4) + u32(0x1234);
        input.resize(c.inputBytes);
        const size_t commands = card.commands().size();
        auto r = submit(REQ_SET_ATTRIBUTE, input);
        EXPECT_EQ(r->submitResult(), c.submitResult);
        if (c.submitResult == kranman::kSubmitCompleted) {
            EXPECT_EQ(r->status(), RESULT_REFUSED_OR_TOO_SMALL);
            EXPECT_EQ(card.commands().size(), commands) << "the card is not asked";
        }
    }
}

// An output too small for what a local request answers gives 4 and consumes nothing; an
// input too short for it is answered at once with 4.
TEST_F(FailurePathsTest, TooSmallBuffersOfLocalRequestsAnswerFour) {
    card.raiseLogRecord(7, "hello");
    host->pumpInterrupts();
    auto small = submit(REQ_READ_LOG, {}, 6 + 5);
    EXPECT_EQ(small->status(), RESULT_REFUSED_OR_TOO_SMALL);
    auto whole = submit(REQ_READ_LOG, {}, 6 + 6);
    EXPECT_EQ(whole->status(), REQ_STATUS_SUCCESS) << "the record is still there";
    const Bytes text = whole->output();
    EXPECT_EQ(std::string(text.begin() + 6, text.end()), std::string("hello\0", 6));

    auto word = submit(REQ_SET_STATION_WORD, u32(0) + Bytes(kPeer.begin(), kPeer.end()) + Bytes{1});
    EXPECT_EQ(word->submitResult(), kranman::kSubmitCompleted);
    EXPECT_EQ(word->status(), RESULT_REFUSED_OR_TOO_SMALL);
    EXPECT_EQ(FindStation(a, kPeer.data()), nullptr);
}

TEST_F(FailurePathsTest, AFoundSsidTooLargeForTheOutputAnswersFour) {
    Bytes scan(0x5C, 0);
    scan[0x3C] = 6;
    scan[0x4C] = 1;
    scan[0x54] = 20;
    ASSERT_EQ(submit(REQ_SCAN, scan)->status(), 0u);
    Bytes find(46, 0);
    const std::string name = "LabNet";
    std::copy(name.begin(), name.end(), find.begin() + 9);
    find[45] = uint8_t(name.size());
    EXPECT_EQ(submit(REQ_FIND_SSID, find, 4 + 70)->status(), RESULT_REFUSED_OR_TOO_SMALL);
    auto found = submit(REQ_FIND_SSID, find, 4 + 71);
    EXPECT_EQ(found->status(), REQ_STATUS_SUCCESS);
    EXPECT_EQ(found->output()[4 + 8], 'L') << "the SSID of the description at 4";
    find.resize(45);
    EXPECT_EQ(submit(REQ_FIND_SSID, find, 4 + 71)->status(), RESULT_REFUSED_OR_TOO_SMALL)
        << "an input without the length byte";
}

// An id beyond 16 bits cannot be named to the card: it answers 4 without a card command.
TEST_F(FailurePathsTest, AttributeIdsBeyondSixteenBitsAnswerFour) {
    for (uint32_t id : {0x10403u, 0xFFFF0404u}) {
        const size_t commands = card.commands().size();
        EXPECT_EQ(submit(REQ_GET_ATTRIBUTE, u32(0) + u32(id), 64)->status(),
                  RESULT_REFUSED_OR_TOO_SMALL)
            << std::hex << id;
        EXPECT_EQ(card.commands().size(), commands) << "the card is not asked";
    }
}

// A station address set leaves the BSS with the new address and keeps it; an all-ones
// address is no station address: the leave goes without it and nothing is kept.
TEST_F(FailurePathsTest, AStationAddressSetKeepsOnlyAStationAddress) {
    const Mac next = {0x02, 0x57, 0x36, 0x00, 0x00, 0x09};
    ASSERT_EQ(host->set(*miniport, OID_802_3_CURRENT_ADDRESS, next.data(), 6).status,
              NDIS_STATUS_PENDING);
    host->pumpInterrupts();
    EXPECT_EQ(Mac(std::to_array(a->MacAddress)), next);
    ASSERT_EQ(host->set(*miniport, OID_802_3_CURRENT_ADDRESS, kBroadcast.data(), 6).status,
              NDIS_STATUS_PENDING);
    host->pumpInterrupts();
    EXPECT_EQ(Mac(std::to_array(a->MacAddress)), next);
    EXPECT_EQ(statusEvents(ndis::StatusEvent::SetComplete), 2u);
}

// The list size reported is the largest list a set accepts.
TEST_F(FailurePathsTest, TheReportedMulticastListSizeIsAccepted) {
    uint32_t size = 0;
    ASSERT_EQ(host->query(*miniport, OID_802_3_MAXIMUM_LIST_SIZE, &size, 4).status,
              NDIS_STATUS_SUCCESS);
    EXPECT_EQ(size, std::min(a->MaxMulticast, 20u) - 1);
    auto list = [](uint32_t n) {
        Bytes b;
        for (uint32_t i = 0; i < n; ++i)
            b = b + Bytes{0x01, 0x00, 0x5E, 0x00, 0x00, uint8_t(i)};
        return b;
    };
    const Bytes full = list(size), over = list(size + 1);
    EXPECT_EQ(
        host->set(*miniport, OID_802_3_MULTICAST_LIST, full.data(), ULONG(full.size())).status,
        NDIS_STATUS_PENDING);
    EXPECT_EQ(
        host->set(*miniport, OID_802_3_MULTICAST_LIST, over.data(), ULONG(over.size())).status,
        NDIS_STATUS_INVALID_DATA);
}

// Ad hoc operation: a full table recycles only a peer with nothing outstanding, and a
// group destination takes no entry.
class AdHocTableTest : public FailurePathsTest {
  public:
    void SetUp() override {
        FailurePathsTest::SetUp();
        ASSERT_EQ(submit(REQ_LEAVE, u32(0) + u16(0) + Bytes(kBroadcast.begin(), kBroadcast.end()))
                      ->status(),
                  0u);
        kranman::StationManager manager(kranman, kranman.adapters().back(),
                                        [this] { host->pumpInterrupts(); });
        ASSERT_TRUE(manager.startAdHoc("AdHoc", 3));
        ASSERT_TRUE(a->ModeFlags & FLAG_IBSS);
        // Packets wait for their status as long as it takes.
        ASSERT_EQ(submit(REQ_SET_ATTRIBUTE, u32(0) + u32(0x8001) + u16(1) + Bytes{0})->status(),
                  0u);
    }
    static Mac peer(uint32_t i) { return {0x02, 0x00, 0x00, 0x00, uint8_t(i >> 8), uint8_t(i)}; }
    uint32_t entries() const {
        uint32_t n = 0;
        for (StationEntry* head : a->StationBuckets)
            for (StationEntry* e = head; e; e = e->Next)
                ++n;
        return n;
    }
};

TEST_F(AdHocTableTest, AFullTableRecyclesOnlyPeersWithNothingOutstanding) {
    ASSERT_EQ(entries(), 0u);
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Held});
    ASSERT_EQ(send(ethernet(peer(0), own, 0x0800, 60)), NDIS_STATUS_PENDING);
    for (uint32_t k = 0; k < kStationBuckets; ++k)
        check();
    for (uint32_t i = 1; entries() < kStationPoolSize; ++i) {
        const Mac p = peer(i);
        ASSERT_EQ(
            submit(REQ_SET_STATION_WORD, u32(0) + Bytes(p.begin(), p.end()) + u16(7))->status(),
            0u);
    }
    ASSERT_EQ(FindStation(a, peer(0).data())->IdleTicks, 1u) << "the only peer idle at all";

    send(ethernet(peer(500), own, 0x0800, 60));
    EXPECT_EQ(FindStation(a, peer(500).data()), nullptr);
    EXPECT_EQ(a->StationsNotEntered, 1u);
    card.releaseHeld(0);
    host->pumpInterrupts();
    EXPECT_EQ(completions(packet(0)), 1u);
    for (StationEntry* head : a->StationBuckets)
        for (StationEntry* e = head; e; e = e->Next)
            EXPECT_EQ(e->Outstanding, 0u);
}

// The longest idle peer gives up its entry, the first of its bucket order when two are as
// idle; a table where nobody is idle enters nobody. Ageing visits one bucket per hang check.
TEST_F(AdHocTableTest, AFullTableRecyclesTheLongestIdlePeer) {
    for (uint32_t i = 0; entries() < kStationPoolSize; ++i) {
        const Mac p = peer(i);
        ASSERT_EQ(
            submit(REQ_SET_STATION_WORD, u32(0) + Bytes(p.begin(), p.end()) + u16(7))->status(),
            0u);
    }
    ASSERT_EQ(send(ethernet(peer(100), own, 0x0800, 60)), NDIS_STATUS_PENDING);
    EXPECT_EQ(FindStation(a, peer(100).data()), nullptr) << "every peer at 0 idle ticks";
    EXPECT_EQ(a->StationsNotEntered, 1u);
    auto ageEveryBucket = [this](uint32_t rounds) {
        for (uint32_t k = 0; k < rounds * kStationBuckets; ++k)
            check();
    };
    auto sendToAllBut = [this](std::initializer_list<uint32_t> idle) {
        for (uint32_t i = 0; i < kStationPoolSize; ++i)
            if (std::find(idle.begin(), idle.end(), i) == idle.end()) {
                ASSERT_EQ(send(ethernet(peer(i), own, 0x0800, 60)), NDIS_STATUS_PENDING);
            }
    };
    // Peer 7 idles 3 ticks, peers 9 (bucket 11) and 13 (bucket 15) 5, the others none.
    ageEveryBucket(2);
    sendToAllBut({9, 13});
    ageEveryBucket(3);
    sendToAllBut({7, 9, 13});
    ASSERT_EQ(FindStation(a, peer(7).data())->IdleTicks, 3u);
    ASSERT_EQ(FindStation(a, peer(13).data())->IdleTicks, 5u);

    ASSERT_EQ(send(ethernet(peer(100), own, 0x0800, 60)), NDIS_STATUS_PENDING);
    StationEntry* e = FindStation(a, peer(100).data());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FindStation(a, peer(9).data()), nullptr) << "bucket 11 comes before bucket 15";
    EXPECT_NE(FindStation(a, peer(13).data()), nullptr);
    EXPECT_NE(FindStation(a, peer(7).data()), nullptr);
    EXPECT_EQ(e->IdleTicks, 0u);
    EXPECT_EQ(entries(), kStationPoolSize);
    EXPECT_EQ(a->StationsNotEntered, 1u);
}

TEST_F(AdHocTableTest, GroupDestinationsTakeNoEntry) {
    const uint32_t before = entries();
    const Mac ipv6Multicast = {0x33, 0x33, 0x00, 0x00, 0x00, 0x01};
    for (const Mac& group : {kBroadcast, ipv6Multicast})
        ASSERT_EQ(send(ethernet(group, own, 0x0800, 60)), NDIS_STATUS_PENDING);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(protocol.sendCompletions().size(), 2u);
}

// Initialisation, as the firmware download meets it.
class FirmwareLimitTest : public CardFixture {};

// An image larger than the card's 65536 words would wrap its word offset over its own start:
// it is refused before anything is written, as a failed download.
TEST_F(FirmwareLimitTest, AnImageLargerThanCardMemoryIsRefused) {
    startHost();
    const auto image = emulator::buildFirmwareImage({0x0362, 1, 4}, 131072);
    downloadImage("kran.bin", image);
    auto& m = initialize();
    EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_FAILURE);
    EXPECT_THAT(errorCodes(), ::testing::Contains(0xC000138Au));
    EXPECT_TRUE(card.blocks().empty()) << "nothing written over card memory";
}

}  // namespace
}  // namespace test
