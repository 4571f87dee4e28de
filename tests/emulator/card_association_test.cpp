/*
 * Drives emulated cards through their management subcommands against access points on one medium
 * and checks three views of each step: the card's answer, the access point's station list and the
 * events the card queues for its host. A card climbs from joined to authenticated to associated,
 * and each step is refused unless the one before it holds. The two helpers make that climb in
 * order, so a test calls joinLab before associate. Reading the events also empties the queue,
 * which tests use to separate setup from the step they check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulator/card/card.h"
#include "emulator/card/station_firmware.h"
#include "emulator/radio/access_point.h"
#include "emulator/radio/medium.h"
#include "tests/emulator/card_frames.h"
#include "tests/emulator/card_host.h"
#include "tests/emulator/card_station.h"

namespace emulator {
namespace {

using test::addressFields;
using test::eventFields;
using test::InfoEvent;
using test::manage;
using test::readInfoEvents;
using test::resultOf;

const MacAddress kLab = {0x02, 0xAA, 0, 0, 0, 1};
const MacAddress kOther = {0x02, 0xAA, 0, 0, 0, 2};
const MacAddress kFirstCard = {0x02, 0x57, 0x36, 0, 0, 0x0A};
const MacAddress kSecondCard = {0x02, 0x57, 0x36, 0, 0, 0x0B};
const std::vector<uint8_t> kLeave = {0, 0};

// Scans channel 6 and joins the BSS found there.
void joinLab(Card& card) {
    const auto entries = test::entriesOf(manage(card, 4, test::scanFields({6})));
    // Exactly one entry is expected because the other access point is on channel 11. An assertion
    // in a helper returns from the helper alone, so the calling test carries on after a failure.
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(resultOf(card, 5, test::joinFields(entries.front())), kResultOk);
}

// Open-system authentication, then association.
void associate(Card& card) {
    // The card must have joined the lab's BSS already, or the answer is kResultNotJoined. The two
    // zero bytes expected back are the status.
    ASSERT_EQ(manage(card, 6, addressFields(kLab, {0, 1})),
              (std::vector<test::ManagementAnswer>{{kResultOk, {0, 0}}}));
    ASSERT_EQ(resultOf(card, 8, test::concat({addressFields(kLab), std::vector<uint8_t>(6, 0)})),
              kResultOk);
}

class Association : public ::testing::Test {
  protected:
    Association() {
        // Neither access point is on channel 1, so the cards find a BSS only by tuning elsewhere.
        test::startOnMedium(card, medium, 1, kFirstCard);
        test::startOnMedium(second, medium, 1, kSecondCard);
    }

    Medium medium;
    AccessPoint lab{medium, kLab, "LabNet", 6};
    AccessPoint other{medium, kOther, "Other", 11};
    Card card;
    Card second;
};

TEST_F(Association, AuthenticationAndAssociationAreReportedAndCounted) {
    joinLab(card);
    EXPECT_FALSE(lab.isAssociated(kFirstCard));
    // Joining queues no event, so the list checked at the end starts with the authentication.
    EXPECT_TRUE(readInfoEvents(card).empty());

    EXPECT_EQ(manage(card, 6, addressFields(kLab, {1, 1, 0, 0})),
              (std::vector<test::ManagementAnswer>{{kResultOk, {0, 0}}}));
    // Authentication alone must not make the station associated.
    EXPECT_FALSE(lab.isAssociated(kFirstCard));
    EXPECT_EQ(resultOf(card, 8, test::concat({addressFields(kLab), std::vector<uint8_t>(6, 0)})),
              kResultOk);
    EXPECT_TRUE(lab.isAssociated(kFirstCard));
    // Reassociation names a second address after the access point's own. The association stays in
    // place and the address reappears in the event.
    EXPECT_EQ(resultOf(card, 9, test::concat({addressFields(kLab), kOther})), kResultOk);
    EXPECT_TRUE(lab.isAssociated(kFirstCard));

    EXPECT_EQ(readInfoEvents(card),
              (std::vector<InfoEvent>{
                  {kInfoAuthentication, eventFields(kLab, {1})},
                  {kInfoAssociation, eventFields(kLab)},
                  {kInfoReassociation, test::concat({eventFields(kLab), kOther})},
              }));
}

TEST_F(Association, FramesAreRelayedBetweenAssociatedCards) {
    for (Card* c : {&card, &second}) {
        joinLab(*c);
        associate(*c);
    }
    // The host hands over 0x0100, without the data type bits, and the relayed frame below carries
    // 0x0208. The access point relays data frames, so the type is filled in before the frame goes
    // on the air.
    const std::vector<uint8_t> sent = test::frame(0x0100, kLab, kFirstCard, kSecondCard);
    const std::vector<uint8_t> bytes = test::concat({std::vector<uint8_t>{1, 0, 0, 0}, sent});
    // The length is part of the command word, so it must count the four bytes in front of the
    // frame too, and the command goes out before the bytes.
    test::command(card, static_cast<uint16_t>(kCmdTransmit + bytes.size()), {0});
    test::writeBytes(card, bytes);
    EXPECT_EQ(lab.counters().relayed, 1u);

    // Both cards are on channel 6, so the first card's own transmission reaches the second as
    // well, yet only the relay may wait for the host.
    ASSERT_EQ(second.waitingFrames(), 1u);
    const test::ResponseRead heard = test::readRecord(second, kCmdReadFrame);
    std::vector<uint8_t> frame;
    // Skips the four bytes in front of the frame and unpacks 16-bit words low byte first: byte 5
    // is the upper half of word 2.
    for (size_t i = 4; i < heard.length; ++i)
        frame.push_back(static_cast<uint8_t>(heard.words[i / 2] >> (i % 2 * 8)));
    frame[22] = frame[23] = 0;  // the access point's sequence number
    EXPECT_EQ(frame, test::frame(0x0208, kSecondCard, kLab, kFirstCard));
}

TEST_F(Association, StationRequestsOutOfTurnAreRefused) {
    const std::vector<uint8_t> associateLab =
        test::concat({addressFields(kLab), std::vector<uint8_t>(6, 0)});
    // Each answer pairs a result with the bytes that follow it. Among these refusals only the
    // unsupported algorithm brings a status, because the others are turned down before one exists.
    const struct {
        const char* name;
        bool joined;
        uint16_t subcommand;
        std::vector<uint8_t> fields;
        test::ManagementAnswer answer;
    } cases[] = {
        {"authenticate before a join",
         false,
         6,
         addressFields(kLab, {0, 1}),
         {kResultNotJoined, {}}},
        {"authenticate another station",
         true,
         6,
         addressFields(kOther, {0, 1}),
         {kResultNotJoined, {}}},
        {"unknown algorithm",
         true,
         6,
         addressFields(kLab, {5, 1}),
         {kResultAuthenticationRefused, {kStatusUnsupportedAlgorithm, 0}}},
        {"authenticate cut short", true, 6, addressFields(kLab), {kResultBadValue, {}}},
        {"associate unauthenticated", true, 8, associateLab, {kResultNotAuthenticated, {}}},
        {"reassociate unauthenticated", true, 9, associateLab, {kResultNotAuthenticated, {}}},
        {"disassociate unassociated",
         true,
         10,
         addressFields(kLab, {3}),
         {kResultNotAssociated, {}}},
        {"deauthenticate before a join",
         false,
         7,
         addressFields(kLab, {3}),
         {kResultNotJoined, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the card to the unjoined state, whatever the previous case left. Leaving
        // succeeds even when nothing was joined, as in the first case.
        ASSERT_EQ(resultOf(card, 0, kLeave), kResultOk);
        if (c.joined)
            joinLab(card);
        EXPECT_EQ(manage(card, c.subcommand, c.fields),
                  (std::vector<test::ManagementAnswer>{c.answer}));
        EXPECT_FALSE(lab.isAssociated(kFirstCard));
        // A refused request must not leave an event that the host could take for a change of
        // state.
        EXPECT_TRUE(readInfoEvents(card).empty());
    }
}

TEST_F(Association, LinkTeardownsEndTheAssociation) {
    // Each teardown falls back a different distance, which associateAgain reveals. After a
    // disassociation the authentication survives and associating works at once, after a
    // deauthentication it is gone, and after leaving not even the join remains. Subcommand 12
    // carries no reason, so its event reports 0, and leaving reports nothing.
    const struct {
        const char* name;
        uint16_t subcommand;
        std::vector<uint8_t> fields;
        std::vector<InfoEvent> events;
        uint16_t associateAgain;  // what association answers afterwards
    } cases[] = {
        {"disassociate with a reason",
         10,
         addressFields(kLab, {8}),
         {{kInfoDisassociation, eventFields(kLab, {8})}},
         kResultOk},
        {"disassociate",
         12,
         addressFields(kLab),
         {{kInfoDisassociation, eventFields(kLab, {0})}},
         kResultOk},
        {"deauthenticate",
         7,
         addressFields(kLab, {3}),
         {{kInfoDeauthentication, eventFields(kLab, {3})}},
         kResultNotAuthenticated},
        {"leave", 0, kLeave, {}, kResultNotJoined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        joinLab(card);
        associate(card);
        // Discards the events of the setup so the comparison below sees the teardown alone.
        readInfoEvents(card);
        EXPECT_EQ(resultOf(card, c.subcommand, c.fields), kResultOk);
        EXPECT_FALSE(lab.isAssociated(kFirstCard));
        EXPECT_EQ(readInfoEvents(card), c.events);
        EXPECT_EQ(
            resultOf(card, 8, test::concat({addressFields(kLab), std::vector<uint8_t>(6, 0)})),
            c.associateAgain);
        // A case may have associated again just above, so the card leaves and its events are
        // dropped before the next one.
        EXPECT_EQ(resultOf(card, 0, kLeave), kResultOk);
        readInfoEvents(card);
    }
}

TEST_F(Association, JoiningAnotherBssEndsTheAssociation) {
    joinLab(card);
    associate(card);
    // The card scans channel 11 while still associated on channel 6.
    const auto entries = test::entriesOf(manage(card, 4, test::scanFields({11})));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(resultOf(card, 5, test::joinFields(entries.front())), kResultOk);
    // No leave or disassociate was issued: the join itself has to end the old association at the
    // lab, and not just in the card's own state.
    EXPECT_FALSE(lab.isAssociated(kFirstCard));
    EXPECT_EQ(card.bssid(), kOther);
    EXPECT_EQ(card.channel(), 11);
}

}  // namespace
}  // namespace emulator
