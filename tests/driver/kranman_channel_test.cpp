// The binding to the management driver and the requests and call-backs over it, with the
// management driver's stand-in on the other side.
#include "driver/engine/engine.h"
#include "tests/driver/card_fixture.h"

namespace test {
namespace {

using ::testing::ElementsAre;

class KranmanChannelTest : public CardFixture {
  public:
    void SetUp() override {
        CardFixture::SetUp();
        startHost();
    }
    // The adapter that bound last. Cases that restart bind again, so earlier entries may belong to
    // adapters already halted.
    kranman::AdapterId lastAdapter() const { return kranman.adapters().back(); }
};

// behaviour is how the management driver answers the binding; buildFails makes the host fail
// earlier, so that no request gets there at all.
struct BindCase {
    const char* what;
    kranman::BindBehaviour behaviour;
    bool buildFails;
    bool bound;
};

TEST_F(KranmanChannelTest, BindingAnswersDecideTheStart) {
    // A binding needs both a successful request and an output status of 0: with status 1 the
    // request itself succeeds and the start still fails. Pending answers have to be waited for and
    // then judged in the same way.
    const BindCase cases[] = {
        {"bound", {}, false, true},
        {"bound pending", {.pending = true}, false, true},
        {"output status 1", {.outputStatus = 1}, false, false},
        {"request refused", {.answer = STATUS_INVALID_DEVICE_REQUEST}, false, false},
        {"refused pending", {.answer = STATUS_UNSUCCESSFUL, .pending = true}, false, false},
        {"request not built", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        kranman.setBindBehaviour(c.behaviour);
        host->faults().buildRequestFails = c.buildFails;
        auto& m = initialize();
        if (c.bound) {
            ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
            // The handle given to the management driver is the adapter context itself, so it must
            // not be used after the gone call that the halt makes.
            EXPECT_EQ(kranman.report(lastAdapter())->handle, m.context());
            host->halt(m);
            EXPECT_EQ(kranman.report(lastAdapter())->goneCalls, 1u);
            continue;
        }
        EXPECT_EQ(m.initializeStatus(), NDIS_STATUS_FAILURE);
        EXPECT_THAT(errorCodes(), ElementsAre(NDIS_ERROR_CODE_DRIVER_FAILURE));
        EXPECT_FALSE(m.portsClaimed());
        EXPECT_FALSE(m.interruptRegistered());
        EXPECT_EQ(host->bytesInUse(), 0u);
    }
    kranman.setBindBehaviour({});
}

TEST_F(KranmanChannelTest, InterfaceVersionKeepsTheLowHalfOfTheAnswer) {
    kranman.setBindBehaviour({.interfaceVersion = 0xABCD0123});
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    // From 0xABCD0123 the low half 0x0123 is kept. The high half 0x1157 is not taken from the
    // answer.
    EXPECT_EQ(context(m)->InterfaceVersion, 0x11570123u);
    kranman.setBindBehaviour({});
}

TEST_F(KranmanChannelTest, RequestOutsideTheRangeIsRefusedAndNeverCalledBack) {
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    auto r = kranman.submit(lastAdapter(), 0x95002540, {}, 16);
    ASSERT_NE(r, nullptr);
    // A refusal is final on return: no completion may follow, and there is nothing left to cancel.
    EXPECT_EQ(r->submitResult(), kranman::kSubmitRefused);
    host->pumpInterrupts();
    EXPECT_FALSE(r->completed());
    EXPECT_EQ(kranman.report(lastAdapter())->strayCompletions, 0u);
    EXPECT_EQ(kranman.cancel(*r), kranman::kSubmitRefused);
}

TEST_F(KranmanChannelTest, HaltCompletesEveryRequestBeforeTheAdapterIsGone) {
    auto& m = initialize();
    ASSERT_EQ(m.initializeStatus(), NDIS_STATUS_SUCCESS);
    // A first request lets the card doze; it then does not wake, so the next ones wait.
    auto first = kranman.submit(lastAdapter(), 0x9500263C, {}, 8);
    ASSERT_TRUE(first->finished());
    ASSERT_TRUE(card.dozing());
    // Far more polls than the test makes, so the card stays asleep and both requests are still
    // waiting when the halt comes.
    card.faults().wakeAfterPolls = 1u << 30;
    std::vector<std::shared_ptr<kranman::Request>> requests;
    for (int i = 0; i < 2; ++i) {
        requests.push_back(kranman.submit(lastAdapter(), 0x9500263C, {}, 8));
        ASSERT_EQ(requests.back()->submitResult(), kranman::kSubmitPending);
        EXPECT_EQ(kranman.cancel(*requests.back()), 2u) << "cancelling is not supported";
    }
    host->halt(m);
    for (auto& r : requests) {
        EXPECT_TRUE(r->completed());
        // The halt ends the waiting requests itself, with a failure, as the card can no longer
        // serve them.
        EXPECT_EQ(r->status(), REQ_STATUS_FAILED);
    }
    const auto report = *kranman.report(lastAdapter());
    EXPECT_EQ(report.goneCalls, 1u);
    // Counted at the moment of the gone call, so 0 proves the order: completions first, then the
    // farewell.
    EXPECT_EQ(report.outstandingAtGone, 0u);
}

}  // namespace
}  // namespace test
