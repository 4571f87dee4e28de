// The hang check as NDIS runs it, request timeouts, the link watch, and the reset.
#include "driver/engine/engine.h"
#include "driver/hostif/registers.h"
#include "driver/oids/media_state.h"
#include "emulator/radio/access_point.h"
#include "interface/kranman/request_codes.h"
#include "outside/kranman/station_manager.h"
#include "tests/driver/data_path_fixture.h"
#include "tests/driver/request_bytes.h"

namespace test {
namespace {

using emulator::CommandClass;
using emulator::Delivery;

// Each test breaks the emulated card in one way, through a plan for its commands or a fault
// switch, and then calls check() by hand, one call standing for one periodic hang check. What
// follows is read from the check's own result, the request's status, the protocol's send
// completions and the adapter's fields. The order matters: a plan has to be in place before the
// command it is meant for, and a raised event has to be pumped before the check that should notice
// it.
class RecoveryTest : public DataPathFixture {
  public:
};

TEST_F(RecoveryTest, RequestWithoutResponseTimesOutOnTheFifthCheck) {
    card.plan({.delivery = Delivery::Never});
    auto r = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0});
    ASSERT_FALSE(r->finished());
    // Checks one to four have to leave the request alone; the fifth, below, times it out and asks
    // for the reset.
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(check().resetAsked) << i;
    // A reset gives up after ten starts, so 1000 failures outlast it and the adapter is left dead.
    card.faults().failedStarts = 1000;  // keep the reset from succeeding, to see the state
    const auto fifth = check();
    EXPECT_TRUE(fifth.resetAsked);
    EXPECT_TRUE(r->completed());
    EXPECT_EQ(r->status(), REQ_STATUS_TIMEOUT);
    EXPECT_EQ(fifth.resetStatus, NDIS_STATUS_HARD_ERRORS) << "ten failed starts";
    EXPECT_EQ(a->State, STATE_DEAD);
}

TEST_F(RecoveryTest, WithoutTimeoutsAStuckCommandQueueStillAsksForAReset) {
    ASSERT_EQ(submit(REQ_SET_ATTRIBUTE, u32(0) + u32(0x8001) + u16(1) + Bytes{0})->status(), 0u);
    // A command completes only after this many polls, which no test reaches: the first request
    // occupies the card and the second waits behind it.
    card.faults().completeOnPoll = 1u << 30;  // the card sits on the first command
    auto first = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0});
    auto second = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{2, 0});
    EXPECT_FALSE(check().resetAsked) << "the queue gets one check to move";
    // The card has to work again before the second check, or the reset it asks for could not
    // succeed.
    card.faults().completeOnPoll = 0;
    const auto again = check();
    EXPECT_TRUE(again.resetAsked);
    EXPECT_EQ(again.resetStatus, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(again.addressingReset);
    EXPECT_TRUE(first->completed() && second->completed());
    // Both were ended by the reset, hence FAILED; a request that runs out its own time gets
    // TIMEOUT, as in the test above.
    EXPECT_EQ(first->status(), REQ_STATUS_FAILED);
    EXPECT_EQ(uint32_t{kranman.report(kranman.adapters().back())->resets}, 1u);
}

TEST_F(RecoveryTest, PacketWithoutStatusCompletesAfterTwoChecks) {
    // Only the transmit loses its answer, so other commands still work.
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    EXPECT_FALSE(check().resetAsked);
    EXPECT_TRUE(protocol.sendCompletions().empty());
    EXPECT_FALSE(check().resetAsked) << "a lost status does not kill the adapter";
    ASSERT_EQ(protocol.sendCompletions().size(), 1u);
    EXPECT_EQ(protocol.sendCompletions()[0].status, NDIS_STATUS_SUCCESS);
    // The protocol sees success, so the lost status shows only in this counter.
    EXPECT_EQ(a->XmitError, 1u);
    EXPECT_EQ(pooled(), kRequestPoolSize);
}

TEST_F(RecoveryTest, LinkWatchReportsTheLossEightChecksAfterArming) {
    ASSERT_EQ(a->MediaState, MEDIA_CONNECTED) << "connected by the association";
    const Bytes leave = u32(0) + u16(0) + Bytes(6, 0xFF);
    ASSERT_EQ(submit(REQ_LEAVE, leave)->status(), 0u) << "a leave asks for the link watch";
    int reportedAt = 0;
    // The bound of 12 ends the loop if the watch stays silent; reportedAt is then 0 and the
    // comparison below fails.
    for (int k = 1; k <= 12 && !reportedAt; ++k) {
        check();
        if (a->MediaState == MEDIA_DISCONNECTED)
            reportedAt = k;
    }
    EXPECT_EQ(reportedAt, 1 + 8) << "armed at the first check";
    ASSERT_EQ(submit(REQ_LEAVE, leave)->status(), 0u);
    check();
    ASSERT_TRUE(manager->connect("LabNet"));
    ASSERT_EQ(a->MediaState, MEDIA_CONNECTED);
    // Ten checks are more than the eight a watch needs, so one still running would have reported
    // the loss by now.
    for (int k = 0; k < 10; ++k)
        check();
    EXPECT_EQ(a->MediaState, MEDIA_CONNECTED) << "a connection first ends the watch";
}

TEST_F(RecoveryTest, ResetRestartsTheCardOrGivesUpAfterTenAttempts) {
    card.faults().failedStarts = 10;
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    const auto failed = check();
    EXPECT_TRUE(failed.resetAsked);
    EXPECT_EQ(failed.resetStatus, NDIS_STATUS_HARD_ERRORS);
    // Nine failures leave the tenth attempt to succeed. No new event is raised, since a dead
    // adapter is reset again at the next check.
    card.faults().failedStarts = 9;
    const auto recovered = check();
    EXPECT_EQ(recovered.resetStatus, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(a->State == STATE_IDLE || a->State == STATE_DOZE)
        << "the ready event ended the waking";
    EXPECT_FALSE(a->ModeFlags & FLAG_IN_BSS);
    EXPECT_TRUE(a->ModeFlags & FLAG_TX_ENABLED) << "survives the reset";
}

TEST_F(RecoveryTest, HintOnResetGoesToTheCardBeforeThePulse) {
    ASSERT_EQ(submit(REQ_SET_ATTRIBUTE, u32(0) + u32(0x8003) + u16(1) + Bytes{1})->status(), 0u);
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    // Writes up to here belong to the earlier start and are left out of the search.
    const size_t before = card.controlWrites().size();
    ASSERT_EQ(check().resetStatus, NDIS_STATUS_SUCCESS);
    const auto& writes = card.controlWrites();
    // Zero means not found. A missing pulse also fails, because no nonzero hint is less than 0.
    size_t hint = 0, pulse = 0;
    for (size_t i = before; i < writes.size(); ++i) {
        if (!hint && (writes[i] & 0x1F) == 0x11)
            hint = i;
        if (!pulse && (writes[i] & 0x8040) == 0x8040)
            pulse = i;
    }
    ASSERT_NE(hint, 0u);
    EXPECT_LT(hint, pulse);
}

TEST_F(RecoveryTest, RemovedCardFailsEverythingUntilItIsBack) {
    card.plan({.delivery = Delivery::Never});
    auto r = submit(REQ_SUBCOMMAND_2, u32(0) + Bytes{1, 0});
    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
    ASSERT_EQ(send(ethernet(kPeer, own, 0x0800, 46)), NDIS_STATUS_PENDING);
    card.faults().signature = 0xFFFF;
    const auto gone = check();
    EXPECT_TRUE(gone.resetAsked);
    EXPECT_EQ(gone.resetStatus, NDIS_STATUS_HARD_ERRORS);
    EXPECT_EQ(r->status(), REQ_STATUS_FAILED);
    EXPECT_EQ(protocol.sendCompletions().size(), 1u) << "the packet, with success";
    card.faults().signature.reset();
    EXPECT_EQ(check().resetStatus, NDIS_STATUS_SUCCESS);
    // Neither the failed request nor the completed packet may keep its pool record through the
    // removal.
    EXPECT_EQ(pooled(), kRequestPoolSize);
    EXPECT_EQ(a->PendingCount, 0u);
}

}  // namespace
}  // namespace test
