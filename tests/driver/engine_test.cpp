// The command engine against the emulated card: requests submitted as the management
// driver submits them, answered, refused, reordered or lost by a scripted card.
#include <random>
#include <unordered_map>

#include "driver/engine/engine.h"
#include "driver/engine/queues.h"
#include "driver/hostif/hostif.h"
#include "tests/driver/card_fixture.h"
#include "tests/driver/seeds.h"

namespace test {
namespace {

using emulator::CardError;
using emulator::CommandPlan;
using emulator::Delivery;
using emulator::ResponseKind;
using ::testing::ElementsAre;

constexpr uint32_t kCode = 0x9500263C;  // a management code without a preparation of its own

// Records owned as the management driver owns them, and the completions it is told of.
// It takes the completion call-back of the bound stand-in, whose context stays in place.
struct Owner {
    static inline Owner* current = nullptr;
    static void complete(void*, CardRequest* r) {
        Owner* owner = current;
        owner->completions.push_back({r, r->Status});
        owner->counts[r] += 1;
    }
    struct Completion {
        CardRequest* request;
        uint32_t status;
    };
    std::vector<Completion> completions;
    std::unordered_map<const CardRequest*, size_t> counts;
    size_t completed(const CardRequest& r) const {
        auto it = counts.find(&r);
        return it == counts.end() ? 0 : it->second;
    }
};

class EngineTest : public StartedAdapterFixture {
  public:
    void SetUp() override {
        StartedAdapterFixture::SetUp();
        // Records of the test's making, with headers no request prepares, reach no entry point.
        a->KranmanComplete = Owner::complete;
        Owner::current = &owner;
    }

    // Halts the adapter and starts it again, as its parameters now say.
    void startAgain() {
        host->halt(*miniport);
        reloadDriver();
        miniport = &initialize();
        ASSERT_EQ(miniport->initializeStatus(), NDIS_STATUS_SUCCESS)
            << std::hex << (errorCodes().empty() ? 0 : errorCodes().back());
        a = context(*miniport);
        a->KranmanComplete = Owner::complete;
    }

    // Submits a record of its own, as the management driver does, and lets the card answer
    // as plan says. Until requests get preparations of their own, the test gives each the
    // 6-byte management header (tag, subcommand 0x7E) a card needs.
    uint32_t submit(CardRequest& r, CommandPlan plan = {}) {
        r = CardRequest{};
        r.Code = kCode;
        if (!plan.reply)
            plan.reply = emulator::Reply{0, {}};
        card.plan(plan);
        const uint32_t result = SubmitRequest(a, &r);
        giveHeader(r);
        host->pumpInterrupts();
        return result;
    }
    static void giveHeader(CardRequest& r) {
        r.HeaderLength = 6;
        r.CommandWord = CMD_MANAGEMENT + 6;
        r.InlineHeader[4] = 0x7E;
    }

    // The records outlive the adapter, as the management driver keeps them until completion.
    std::vector<CardRequest> records = std::vector<CardRequest>(400);
    CardRequest& first = records[0];
    CardRequest& second = records[1];
    CardRequest& third = records[2];
    Owner owner;
};

TEST_F(EngineTest, RequestCompletesAndTheCardDozesAfterIt) {
    CardRequest& r = first;
    EXPECT_EQ(submit(r), SUBMIT_PENDING);
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].status, REQ_STATUS_SUCCESS);
    EXPECT_EQ(a->PendingCount, 0u);
    EXPECT_EQ(a->State, STATE_DOZE);
    EXPECT_TRUE(card.dozing());
    EXPECT_EQ(r.Tag, 0u);
    EXPECT_EQ(a->RequestsAccepted, 1u);
}

TEST_F(EngineTest, RequestToADozingCardWakesItAndStartsFromReady) {
    submit(first);
    ASSERT_TRUE(card.dozing());
    second.Code = kCode;
    const size_t commands = card.commands().size();
    const uint16_t mask = card.interruptMask();
    card.plan({.reply = emulator::Reply{0, {}}});
    EXPECT_EQ(SubmitRequest(a, &second), SUBMIT_PENDING);
    giveHeader(second);
    EXPECT_TRUE(card.control() & CTL_AWAKE) << "wake request";
    EXPECT_EQ(card.interruptMask(), mask | EV_READY);
    EXPECT_EQ(card.commands().size(), commands) << "nothing issued before the ready interrupt";
    EXPECT_EQ(a->State, STATE_DOZE);
    host->pumpInterrupts();
    EXPECT_EQ(owner.completed(second), 1u);
}

TEST_F(EngineTest, ResponsesInReverseOrderCompleteTheirOwnRequests) {
    submit(first, {.reply = emulator::Reply{0x11, {}}, .delivery = Delivery::Held});
    submit(second, {.reply = emulator::Reply{0x22, {}}, .delivery = Delivery::Held});
    ASSERT_EQ(card.heldAnswers(), 2u);
    EXPECT_EQ(QueueLength(&a->ResponseQueues[4]), 2u);
    card.releaseHeld(1);
    host->pumpInterrupts();
    card.releaseHeld(0);
    host->pumpInterrupts();
    ASSERT_EQ(owner.completions.size(), 2u);
    EXPECT_EQ(owner.completions[0].request, &second);
    EXPECT_EQ(owner.completions[0].status, 0x22u << 16);
    EXPECT_EQ(owner.completions[1].request, &first);
    EXPECT_EQ(owner.completions[1].status, 0x11u << 16);
    EXPECT_EQ(a->UnmatchedResponses, 0u);
}

// A response with a tag nobody waits for, or too short for its tag and result, is
// counted and drained; every waiting request stays where it was.
TEST_F(EngineTest, StrayAndMalformedResponsesAreCountedAndDrained) {
    CardRequest& waiting = first;
    submit(waiting, {.delivery = Delivery::Never});
    struct Case {
        const char* what;
        std::function<void()> inject;
    };
    const Case cases[] = {
        {"unknown tag",
         [&] {
             card.injectResponse(ResponseKind::Management, 0x7777, 0, {{1, 2, 3}});
         }},
        {"length 2", [&] { card.injectRawResponse(ResponseKind::Management, 2, {0}); }},
        {"length 0", [&] { card.injectRawResponse(ResponseKind::Management, 0, {}); }},
        {"tag only",
         [&] {
             card.injectRawResponse(ResponseKind::Management, 4, {uint16_t(waiting.Tag), 0});
         }},
        {"long and unknown",
         [&] {
             card.injectRawResponse(ResponseKind::Management, 4000, std::vector<uint16_t>(2000, 9));
         }},
    };
    uint32_t unmatched = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.inject();
        host->pumpInterrupts();
        EXPECT_EQ(a->UnmatchedResponses, ++unmatched);
        EXPECT_EQ(owner.completions.size(), 0u);
        EXPECT_EQ(OldestRequest(&a->ResponseQueues[4]), &waiting);
        EXPECT_EQ(a->State, STATE_IDLE);
        EXPECT_EQ(card.interruptMask(), MASK_NORMAL);
        EXPECT_EQ(ReadRegister(a, REG_DATA), 0) << "response drained";
    }
}

TEST_F(EngineTest, UnmatchedResponseHintsWhenAsked) {
    setDword("HintOnBadRef", 1);
    startAgain();
    ASSERT_TRUE(a->ModeFlags & FLAG_HINT_ON_BAD_REF);
    submit(first, {.delivery = Delivery::Never});
    card.injectResponse(ResponseKind::Management, 0x7777, 0);
    host->pumpInterrupts();
    EXPECT_EQ(card.hints(), 1u);
}

TEST_F(EngineTest, BusyRefusalWaitsForBufferFreeAndRetries) {
    CardRequest& r = first;
    submit(r, {.refusal = CardError::BuffersBusy});
    EXPECT_EQ(a->BufferWaitRequest, &r);
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL_BUFWAIT);
    EXPECT_EQ(a->State, STATE_IDLE);
    EXPECT_EQ(owner.completions.size(), 0u);
    card.freeBuffers();
    host->pumpInterrupts();
    EXPECT_THAT(card.commands(),
                ElementsAre(CMD_IDENTIFY, CMD_GET_SHORT + 0x10A, CMD_MANAGEMENT + 6, CMD_RETRY,
                            CMD_READ_RESPONSE + 0x400));
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].status, REQ_STATUS_SUCCESS);
}

TEST_F(EngineTest, RefusalsCompleteWithTheirStatus) {
    CardRequest& refused = first;
    CardRequest& retryRefused = second;
    submit(refused, {.refusal = CardError::UnknownCommand});
    submit(retryRefused,
           {.refusal = CardError::BuffersBusy, .retryRefusal = CardError::UnknownAttribute});
    card.freeBuffers();
    host->pumpInterrupts();
    ASSERT_EQ(owner.completions.size(), 2u);
    EXPECT_EQ(owner.completions[0].status, REQ_STATUS_FAILED);
    EXPECT_EQ(owner.completions[1].status, uint32_t(CardError::UnknownAttribute) << 16);
    EXPECT_EQ(a->PendingCount, 0u);
}

// No entry point leaves EV_BUFFER_FREE enabled with nobody waiting: the test clears the
// waiting request by hand.
TEST_F(EngineTest, BufferFreeWithNobodyWaitingIsAcknowledged) {
    submit(first, {.refusal = CardError::BuffersBusy});
    ASSERT_EQ(card.interruptMask(), MASK_NORMAL_BUFWAIT);
    a->BufferWaitRequest = nullptr;
    card.freeBuffers();
    host->pumpInterrupts();
    EXPECT_EQ(card.commands().back(), CMD_BUFFER_ACK);
    EXPECT_FALSE(card.status() & EV_BUFFER_FREE);
    EXPECT_EQ(card.interruptMask(), MASK_NORMAL);
}

// A refused read of a response leaves the adapter idle with the normal mask; the response
// stays with the card and is read at the next interrupt.
TEST_F(EngineTest, ErrorReplyToAResponseReadLeavesTheAdapterIdle) {
    CardRequest& r = first;
    card.faults().refuseCommand =
        emulator::Faults::Refusal{CMD_READ_RESPONSE + 0x400, CardError::NothingWaiting};
    submit(r, {.delivery = Delivery::Held});
    card.releaseHeld(0);
    host->pumpInterrupts();
    EXPECT_EQ(std::count(card.commands().begin(), card.commands().end(), CMD_READ_RESPONSE + 0x400),
              2)
        << "refused, then read again";
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(a->CurrentRequest, nullptr);
    EXPECT_EQ(a->PendingCount, 0u);
    EXPECT_TRUE(a->State == STATE_IDLE || a->State == STATE_DOZE);
}

TEST_F(EngineTest, FatalEventKillsTheAdapter) {
    CardRequest& r = first;
    submit(r, {.delivery = Delivery::Never});
    card.raiseEvents(EV_FATAL);
    host->pumpInterrupts();
    EXPECT_EQ(a->State, STATE_DEAD);
    EXPECT_EQ(card.interruptMask(), MASK_OFF);
    CardRequest& later = second;
    later.Code = kCode;
    EXPECT_EQ(SubmitRequest(a, &later), SUBMIT_REFUSED);
}

TEST_F(EngineTest, CodesOutsideTheManagementRangeAreRefused) {
    for (uint32_t code : {0x950025FCu, 0x95002602u, 0x950026CCu, 0u}) {
        CardRequest r{};
        r.Code = code;
        EXPECT_EQ(SubmitRequest(a, &r), SUBMIT_REFUSED) << std::hex << code;
    }
    size_t next = 0;
    for (uint32_t code : {0x95002628u, 0x95002644u, 0x950026A0u, 0x950026BCu}) {
        CardRequest& r = records[next++];
        r.Code = code;
        card.plan({.delivery = Delivery::Never});
        EXPECT_EQ(SubmitRequest(a, &r), SUBMIT_PENDING) << std::hex << code;
        giveHeader(r);
        host->pumpInterrupts();
    }
    EXPECT_EQ(a->PendingCount, 4u);
    EXPECT_TRUE(owner.completions.empty());
}

TEST_F(EngineTest, AgeingTimesOutRequestsThatGetNoResponse) {
    CardRequest& r = first;
    submit(r, {.delivery = Delivery::Never});
    uint32_t counter = 1;
    for (int tick = 0; tick < 4; ++tick)
        EXPECT_EQ(AgeQueue(a, &a->ResponseQueues[4], REQ_STATUS_TIMEOUT, &counter, false, true),
                  0u);
    EXPECT_EQ(AgeQueue(a, &a->ResponseQueues[4], REQ_STATUS_TIMEOUT, &counter, false, true), 1u);
    EXPECT_EQ(counter, 0u);
    ASSERT_EQ(owner.completions.size(), 1u);
    EXPECT_EQ(owner.completions[0].status, REQ_STATUS_TIMEOUT);
    EXPECT_FALSE(Queued(&r));
}

TEST_F(EngineTest, HaltFailsEveryOutstandingRequest) {
    submit(first, {.delivery = Delivery::Never});
    submit(second, {.refusal = CardError::BuffersBusy});
    submit(third);
    host->halt(*miniport);
    ASSERT_EQ(owner.completions.size(), 3u);
    for (auto& c : owner.completions)
        EXPECT_EQ(c.status, REQ_STATUS_FAILED);
}

// Submissions against a card that refuses, delays, reorders and sends stray tags: every
// request completes exactly once, the pool keeps its records, PendingCount counts what
// is outstanding and the card dozes only when nothing is.
TEST_F(EngineTest, RandomisedTrafficKeepsTheInvariants) {
    for (uint32_t seed : RunSeeds("engine", 3)) {
        SCOPED_TRACE(seed);
        restart();
        std::mt19937 random(seed);
        std::vector<size_t> outstanding;
        const uint64_t allocations = host->allocations();
        size_t next = 0;
        for (int step = 0; step < 3000; ++step) {
            const uint32_t action = random() % 10;
            if (action < 4 && next < records.size()) {
                CommandPlan plan;
                const uint32_t shape = random() % 6;
                if (shape == 0)
                    plan.refusal = CardError::BuffersBusy;
                if (shape == 1)
                    plan.delivery = Delivery::Held;
                if (shape == 2)
                    plan.refusal = CardError::UnknownCommand;
                if (shape == 3) {
                    plan.refusal = CardError::BuffersBusy;
                    plan.freeAfterReads = 3;
                }
                submit(records[next], plan);
                outstanding.push_back(next++);
            } else if (action < 6 && card.heldAnswers()) {
                card.releaseHeld(random() % card.heldAnswers());
            } else if (action == 6) {
                card.injectResponse(ResponseKind::Management, 0x40000000 + random() % 100, 0);
            } else if (action == 7) {
                card.freeBuffers();
            }
            host->pumpInterrupts();
            uint32_t stillOutstanding = 0;
            for (size_t i : outstanding) {
                ASSERT_LE(owner.completed(records[i]), 1u);
                stillOutstanding += owner.completed(records[i]) == 0;
            }
            ASSERT_EQ(a->PendingCount, stillOutstanding);
            ASSERT_TRUE(!card.dozing() || a->PendingCount == 0) << "dozing with work outstanding";
            ASSERT_EQ(pooled(), kRequestPoolSize);
        }
        // The card at last answers everything it kept back and frees its buffers.
        for (int round = 0; round < 1000 && a->PendingCount; ++round) {
            while (card.heldAnswers())
                card.releaseHeld(0);
            card.freeBuffers();
            host->pumpInterrupts();
        }
        for (size_t i : outstanding)
            EXPECT_EQ(owner.completed(records[i]), 1u) << i;
        EXPECT_EQ(a->PendingCount, 0u);
        EXPECT_EQ(host->allocations(), allocations);
        owner.completions.clear();
        owner.counts.clear();
        a = nullptr;
    }
}

}  // namespace
}  // namespace test
