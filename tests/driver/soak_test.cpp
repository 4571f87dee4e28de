// Traffic, management requests and random card faults over thousands of hang checks: the
// adapter never crashes, completes every packet at most once, and loses no pool record.
#include <random>
#include <set>

#include "driver/hostif/registers.h"
#include "driver/management/request_codes.h"
#include "tests/driver/data_path_fixture.h"

namespace test {
namespace {

using emulator::CardError;
using emulator::CommandClass;
using emulator::Delivery;

class SoakTest : public DataPathFixture {
  public:
    uint32_t pooled() const {
        uint32_t n = 0;
        for (CardRequest* r = a->RequestFreeList; r; r = r->PoolLink)
            ++n;
        return n;
    }
    void tick() {
        const auto check = host->checkForHang(*miniport);
        if (check.resetAsked && check.resetStatus == NDIS_STATUS_SUCCESS)
            joinInfrastructure();
        host->pumpInterrupts();
    }
};

TEST_F(SoakTest, RandomFaultsKeepTheInvariants) {
    card.setRecording(false);
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::shared_ptr<kranman::Request>> requests;
        const Bytes frame = ethernet(kPeer, own, 0x0800, 100);
        for (int t = 0; t < 2000; ++t) {
            switch (random() % 12) {
                case 0:
                    card.raiseEvents(EV_FATAL);
                    break;
                case 1:
                    card.faults().signature = 0xFFFF;
                    break;
                case 2:
                    card.faults().signature.reset();
                    break;
                case 3:
                    card.faults().completeOnPoll = random() % 2 ? 1u << 30 : 0;
                    break;
                case 4:
                    card.plan({.only = CommandClass::Transmit, .delivery = Delivery::Never});
                    break;
                case 5:
                    card.plan({.only = CommandClass::Transmit,
                               .refusal = CardError::BuffersBusy,
                               .freeAfterReads = 3});
                    break;
                case 6:
                    card.plan({.only = CommandClass::Management, .delivery = Delivery::Never});
                    break;
                default:
                    break;
            }
            for (uint32_t n = random() % 3; n; --n)
                send(frame);
            if (random() % 4 == 0)
                requests.push_back(
                    kranman.submit(kranman.adapters().back(), REQ_SUBCOMMAND_2, Bytes(6, 0), 8));
            host->pumpInterrupts();
            if (t % 3 == 0)
                tick();
            ASSERT_LE(pooled(), kRequestPoolSize);
        }
        // The card heals; the checks and resets bring the adapter back and everything ends.
        card.faults().signature.reset();
        card.faults().completeOnPoll = 0;
        for (int t = 0; t < 40; ++t)
            tick();
        EXPECT_NE(a->State, STATE_DEAD);
        EXPECT_EQ(a->PendingCount, 0u);
        EXPECT_EQ(pooled(), kRequestPoolSize) << "no record lost";
        std::set<PNDIS_PACKET> completed;
        for (auto& c : protocol.sendCompletions())
            ASSERT_TRUE(completed.insert(c.packet).second);
        EXPECT_TRUE(miniport->sendViolations().empty());
        for (auto& r : requests)
            EXPECT_TRUE(r->finished());
    }
}

}  // namespace
}  // namespace test
