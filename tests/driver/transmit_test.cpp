// The transmit path: MiniportSend as the protocol calls it, the frames the card receives,
// their statuses and the order of the completions.
#include "driver/engine/engine.h"
#include "driver/hostif/registers.h"
#include "interface/wire_bytes.h"
#include "tests/driver/data_path_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

using emulator::CardError;
using emulator::CommandClass;
using emulator::Delivery;
using ::testing::ElementsAre;

class TransmitTest : public DataPathFixture {
  public:
    // The bytes the card took after the transmit command: tag, header, SNAP, payload.
    const emulator::ReceivedCommand& lastTransmit() const {
        for (auto it = card.received().rbegin(); it != card.received().rend(); ++it)
            if ((it->word & 0xF000) == CMD_TRANSMIT)
                return *it;
        throw std::logic_error("no transmit");
    }
    size_t transmits() const {
        return std::count_if(card.received().begin(), card.received().end(),
                             [](auto& c) { return (c.word & 0xF000) == CMD_TRANSMIT; });
    }
};

TEST_F(TransmitTest, SendsAnIpv4PacketInInfrastructureOperation) {
    const Bytes frame = ethernet(kPeer, own, 0x0800, 46);
    ASSERT_EQ(frame.size(), 60u);
    EXPECT_EQ(send(frame), NDIS_STATUS_PENDING);
    const auto& t = lastTransmit();
    EXPECT_EQ(t.word, CMD_TRANSMIT + 82);
    Bytes expected(t.bytes.begin(), t.bytes.begin() + 4);  // the tag
    const Bytes header = {0x00, 0x01, 0, 0};
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), kAccessPoint.begin(), kAccessPoint.end());
    expected.insert(expected.end(), own.begin(), own.end());
    expected.insert(expected.end(), kPeer.begin(), kPeer.end());
    expected.insert(expected.end(), {0, 0, 0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00});
    expected.insert(expected.end(), frame.begin() + 14, frame.end());
    EXPECT_EQ(t.bytes, expected);
    ASSERT_EQ(protocol.sendCompletions().size(), 1u);
    EXPECT_EQ(protocol.sendCompletions()[0].packet, packet(0));
    EXPECT_EQ(protocol.sendCompletions()[0].status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a->XmitOk, 1u);
    EXPECT_EQ(a->DirectedFramesXmit, 1u);
    EXPECT_EQ(a->DirectedBytesXmit, 60u);
    EXPECT_EQ(+a->ApStation->Details.FramesTransmitted, 1u);
    EXPECT_EQ(+a->ApStation->Details.BytesTransmitted, 78u);
    EXPECT_EQ(a->PendingCount, 0u);
}

struct SnapCase {
    uint16_t typeOrLength;
    Bytes snap;
    uint32_t frameLength;
};

TEST_F(TransmitTest, SnapHeaderByEtherType) {
    const SnapCase cases[] = {
        {0x8137, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8, 0x81, 0x37}, 100 + 18},
        {0x80F3, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8, 0x80, 0xF3}, 100 + 18},
        {0x0800, {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00}, 100 + 18},
        {0x0056, {}, 100 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeOrLength);
        const Bytes frame = ethernet(kPeer, own, c.typeOrLength, 86);
        ASSERT_EQ(send(frame), NDIS_STATUS_PENDING);
        const auto& t = lastTransmit();
        EXPECT_EQ(t.word, CMD_TRANSMIT + c.frameLength + 4);
        EXPECT_EQ(Bytes(t.bytes.begin() + 28, t.bytes.begin() + 28 + c.snap.size()), c.snap);
        EXPECT_EQ(Bytes(t.bytes.begin() + 28 + c.snap.size(), t.bytes.end()),
                  Bytes(frame.begin() + 14, frame.end()));
    }
}

TEST_F(TransmitTest, BuffersOfOddSizesShareTheirWords) {
    for (const auto& sizes : {std::vector<UINT>{15, 44}, std::vector<UINT>{14, 1, 0, 3, 41},
                              std::vector<UINT>{21, 37, 1}}) {
        const Bytes frame = ethernet(kPeer, own, 0x0800, 45);
        port->writes.clear();
        ASSERT_EQ(send(frame, sizes), NDIS_STATUS_PENDING);
        EXPECT_EQ(Bytes(lastTransmit().bytes.begin() + 36, lastTransmit().bytes.end()),
                  Bytes(frame.begin() + 14, frame.end()));
        // The odd last byte of the 45-byte payload goes out with the frame-end marker.
        EXPECT_EQ(port->writesTo(REG_DATA).back(), uint16_t(frame.back() | 0x0100));
    }
}

// The adapter before its first join.
class TransmitBeforeJoinTest : public TransmitTest {
  public:
    void SetUp() override { BoundAdapterFixture::SetUp(); }
};

// Before any join the first hundred sends are refused; the next is taken (and dropped, as
// nothing may be sent yet), and a join leaves transmission started.
TEST_F(TransmitBeforeJoinTest, StartUpRefusesTheFirstHundredSends) {
    const Bytes frame = ethernet(kPeer, own, 0x0800, 46);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(send(frame), NDIS_STATUS_FAILURE) << i;
    EXPECT_EQ(send(frame), NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(a->ModeFlags & FLAG_TX_STARTED);
    EXPECT_EQ(a->EarlySendRefusals, 100u);
    EXPECT_EQ(transmits(), 0u);
    joinInfrastructure();
    EXPECT_EQ(send(frame), NDIS_STATUS_PENDING);
    EXPECT_EQ(transmits(), 1u);
    EXPECT_EQ(a->EarlySendRefusals, 100u);
}

// A join sets transmission started: no send after it is refused as early.
TEST_F(TransmitBeforeJoinTest, AJoinEndsTheStartUpRefusals) {
    joinInfrastructure();
    EXPECT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    EXPECT_EQ(a->EarlySendRefusals, 0u);
}

// After a leave transmission is disabled: packets are taken and dropped.
TEST_F(TransmitTest, DisabledTransmissionDropsWithoutCompletion) {
    ASSERT_TRUE(manager->leave());
    EXPECT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(transmits(), 0u);
    EXPECT_TRUE(protocol.sendCompletions().empty());
    EXPECT_TRUE(miniport->sendViolations().empty());
}

TEST_F(TransmitTest, FourthPacketWhileThreeWaitIsRefused) {
    card.faults().completeOnPoll = 1u << 30;  // the card sits on the first transmit command
    const Bytes frame = ethernet(kPeer, own, 0x0800, 46);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(send(frame), NDIS_STATUS_PENDING);
    EXPECT_EQ(a->SendQueueCount, 3u);
    EXPECT_EQ(send(frame), NDIS_STATUS_RESOURCES);
}

TEST_F(TransmitTest, CompletionsFollowTheOrderOfAcceptance) {
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Held});
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Held});
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    ASSERT_EQ(card.heldAnswers(), 2u);
    card.releaseHeld(1);
    host->pumpInterrupts();
    EXPECT_TRUE(protocol.sendCompletions().empty()) << "the second waits for the first";
    card.releaseHeld(0);
    host->pumpInterrupts();
    ASSERT_EQ(protocol.sendCompletions().size(), 2u);
    EXPECT_EQ(protocol.sendCompletions()[0].packet, packet(0));
    EXPECT_EQ(protocol.sendCompletions()[1].packet, packet(1));
    EXPECT_EQ(a->PendingCount, 0u);
}

TEST_F(TransmitTest, FailuresShowOnlyInTheCounters) {
    const Bytes frame = ethernet(kPeer, own, 0x0800, 46);
    card.plan({.only = CommandClass::Transmit, .reply = emulator::Reply{0x8004, {}}});
    card.plan({.only = CommandClass::Transmit, .refusal = CardError::UnknownCommand});
    card.plan({.only = CommandClass::Transmit, .refusal = CardError::BuffersBusy});
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(send(frame), NDIS_STATUS_PENDING);
    card.freeBuffers();
    host->pumpInterrupts();
    ASSERT_EQ(protocol.sendCompletions().size(), 3u);
    for (auto& c : protocol.sendCompletions())
        EXPECT_EQ(c.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a->XmitError, 2u);
    EXPECT_EQ(a->XmitOk, 1u) << "the busy one went out after its retry";
    EXPECT_EQ(a->TxFailures, 1u);
    EXPECT_EQ(+a->ApStation->Details.TxErrors, 2u);
}

TEST_F(TransmitTest, ShortFirstBufferIsRefusedWithoutTouchingTheCard) {
    const Bytes frame = ethernet(kPeer, own, 0x0800, 46);
    EXPECT_EQ(send(frame, {10, 50}), NDIS_STATUS_FAILURE);
    EXPECT_EQ(transmits(), 0u);
    EXPECT_EQ(a->XmitError, 1u);
    EXPECT_TRUE(protocol.sendCompletions().empty());
    EXPECT_EQ(a->PendingCount, 0u);
}

// A reset leaves the BSS with transmission still enabled, until the management driver joins
// again.
TEST_F(TransmitTest, OutsideABssQueuedPacketsCompleteUnsent) {
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    ASSERT_TRUE(check().resetAsked);
    ASSERT_NE(a->State, STATE_DEAD);
    ASSERT_FALSE(a->ModeFlags & FLAG_IN_BSS);
    ASSERT_TRUE(a->ModeFlags & FLAG_TX_ENABLED);
    const size_t before = transmits();
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    EXPECT_EQ(transmits(), before);
    ASSERT_EQ(protocol.sendCompletions().size(), 1u);
    EXPECT_EQ(a->PendingCount, 0u);
}

// The BSS the adapter starts decides the addressing: an IBSS (its generated BSSID in
// address 3) or an access point of its own (its station address there).
TEST_F(TransmitTest, AdHocAndAccessPointAddressing) {
    for (const uint16_t capability : {uint16_t(2), uint16_t(1)}) {
        const bool ibss = capability == 2;
        Bytes start(0x4C, 0);
        start[4] = 'S';
        start[0x28] = 1;
        start[0x30] = 3;
        start[0x36] = uint8_t(capability);
        start[0x38] = 0x82;
        start[0x48] = 1;
        // The card's firmware runs no access point of its own: it is told to agree.
        if (!ibss)
            card.plan(
                {.only = emulator::CommandClass::Management, .reply = emulator::Reply{0, {}}});
        auto started = kranman.submit(kranman.adapters().back(), 0x9500264C, start, 8);
        host->pumpInterrupts();
        ASSERT_EQ(started->status(), 0u);
        ASSERT_EQ(bool(a->ModeFlags & FLAG_IBSS), ibss);
        ASSERT_EQ(bool(a->ModeFlags & FLAG_AP), !ibss);
        const Mac bssid = std::to_array(a->CurrentBss.Bssid);
        card.setBssid(std::nullopt);
        ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
        const Bytes& b = lastTransmit().bytes;
        EXPECT_EQ(wire::ReadLe<uint16_t>(b.data() + 4), ibss ? 0x0000 : 0x0200);
        EXPECT_EQ(Mac(std::to_array({b[8], b[9], b[10], b[11], b[12], b[13]})), kPeer);
        EXPECT_EQ(Mac(std::to_array({b[20], b[21], b[22], b[23], b[24], b[25]})),
                  ibss ? bssid : own);
    }
    StationEntry* peer = FindStation(a, kPeer.data());
    ASSERT_NE(peer, nullptr) << "the ad hoc peer got an entry";
    EXPECT_TRUE(peer->Flags & STA_ADHOC_PEER);
}

TEST_F(TransmitTest, NothingIsAllocatedPerFrame) {
    const uint64_t allocations = host->allocations();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(send(ethernet(kBroadcast, own, 0x0806, 28)), NDIS_STATUS_PENDING);
    EXPECT_EQ(host->allocations(), allocations);
    EXPECT_EQ(a->BroadcastFramesXmit, 50u);
}

// A management frame of the management driver shares the transmit-status queue with the
// packets: a packet finished behind it completes when the frame's status comes.
TEST_F(TransmitTest, PacketBehindAManagementFrameCompletesWithIt) {
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Held});
    Bytes frameInput = {0, 0, 0, 0, 24, 0, 0, 0};  // the frame's length at 4
    frameInput.insert(frameInput.end(), 24, 0);
    std::copy(kPeer.begin(), kPeer.end(), frameInput.begin() + 8 + 16);
    auto frame = kranman.submit(kranman.adapters().back(), 0x95002678, frameInput, 8);
    host->pumpInterrupts();
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    EXPECT_TRUE(protocol.sendCompletions().empty()) << "the packet waits for the older frame";
    card.releaseHeld(0);
    host->pumpInterrupts();
    EXPECT_TRUE(frame->completed());
    EXPECT_EQ(frame->status(), 0u);
    EXPECT_EQ(protocol.sendCompletions().size(), 1u);
    EXPECT_EQ(a->PendingCount, 0u);
}

// The control word of a transmit is the destination's own word, else DefaultTxWord; the
// status's information word gives the rate index and value charged to the station.
TEST_F(TransmitTest, TxWordAndTransmitStatus) {
    auto submit = [&](uint32_t code, Bytes input) {
        auto r = kranman.submit(kranman.adapters().back(), code, input, 8);
        host->pumpInterrupts();
        return r->status();
    };
    ASSERT_EQ(submit(0x95002600, u32(0) + u32(0x8005) + u16(2) + u16(0x1234)), 0u);
    card.plan({.only = CommandClass::Transmit,
               .reply = emulator::Reply{0,
                                        {uint8_t(emulator::transmitInfo(2, 0x123)),
                                         uint8_t(emulator::transmitInfo(2, 0x123) >> 8)}}});
    send(ethernet(kPeer, own, 0x0800, 46));
    EXPECT_EQ(lastTransmit().txWord, 0x1234) << "DefaultTxWord";
    EXPECT_EQ(+a->ApStation->Details.LastTxRate, 2u);
    EXPECT_EQ(+a->ApStation->Details.LastTxInfo, 0x123u);
    EXPECT_EQ(a->TxPerRate[2], 1u);

    ASSERT_EQ(submit(0x95002674, u32(0) + Bytes(kPeer.begin(), kPeer.end()) + u16(0x0777)), 0u);
    card.plan({.only = CommandClass::Transmit, .reply = emulator::Reply{5, {0, 0}}});
    send(ethernet(kPeer, own, 0x0800, 46));
    EXPECT_EQ(lastTransmit().txWord, 0x0777) << "the station's own word";
    EXPECT_EQ(a->TxFailures, 1u);
    EXPECT_EQ(+a->ApStation->Details.LastTxRate, 2u) << "a failed status charges no rate";
    EXPECT_EQ(a->TxPerRate[2], 1u);
    EXPECT_EQ(a->XmitError, 1u);
}

// A packet whose status does not come completes with 28 after two checks, ahead of an older
// management frame that still waits for its own.
TEST_F(TransmitTest, APacketTimesOutAheadOfAnOlderFrame) {
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    Bytes frameInput = {0, 0, 0, 0, 24, 0, 0, 0};
    frameInput.insert(frameInput.end(), 24, 0);
    auto frame = kranman.submit(kranman.adapters().back(), 0x95002678, frameInput, 8);
    host->pumpInterrupts();
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(host->checkForHang(*miniport).resetAsked);
    ASSERT_EQ(protocol.sendCompletions().size(), 1u);
    EXPECT_EQ(protocol.sendCompletions()[0].status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a->XmitError, 1u);
    EXPECT_FALSE(frame->finished()) << "the older frame waits on";
    for (int i = 0; i < 3; ++i)
        host->checkForHang(*miniport);
    EXPECT_EQ(frame->status(), 28u);
    EXPECT_EQ(a->PendingCount, 0u);
}

}  // namespace
}  // namespace test
