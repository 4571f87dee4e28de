/*
 * Checks which authentication replies are acted on and how a resynchronisation reply moves the
 * clock used in later requests. The acceptance tests build a datagram, optionally sign it, parse
 * it as a received message and pass it to AcceptReply together with the records of what was sent
 * last. AcceptReply also updates those records, so the order of calls within a test matters. The
 * resynchronisation tests run on a manual clock and share a clock offset that outlives each test,
 * which TearDown brings back to zero.
 */
#include <gtest/gtest.h>

#include "platform/win32/kernel/clock.h"
#include "simlogon/auth/auth_builders.h"
#include "interface/logon/auth_wire.h"
#include "simlogon/auth/reply_acceptance.h"
#include "tests/simlogon/auth_wire_bytes.h"

namespace {

using namespace wire;

constexpr int64_t kSecond = 1'000'000;
constexpr uint32_t kSpi = 0x5EC0001;
const uint32_t kClient = Address(10, 36, 0, 1);
const uint32_t kAgent = Address(10, 36, 0, 254);
const Identification kEapRequest{3208988800u, 111111};
const Identification kRegistration{3208988805u, 222222};

class AcceptReplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        association = table.Create(kAgent);
        // Answer signs with this same association by default in these tests, so a reply verifies
        // when the spi and key found in the table are the ones set here.
        association->spi = kSpi;
        association->keyLength = 16;
        std::fill_n(association->key, 16, 0x6B);
        records.localAddress = kClient;
        records.agentAddress = kAgent;
        records.lastEapRequest = kEapRequest;
        records.lastRegistration = kRegistration;
    }

    // A reply answering the given identification, signed with the association when asked.
    static Bytes Answer(uint8_t code, const Identification& id, const Bytes& extensions = {},
                        const CSecurityAssociation* signer = nullptr) {
        Bytes datagram = Reply(code, 60, kClient, kAgent, id.time, id.fraction) + extensions;
        if (signer) {
            // The length 20 counts the four spi bytes and the sixteen digest bytes that follow.
            // The digest is taken over the datagram, this header and the spi, so a change to any
            // of them after signing makes verification fail.
            Bytes head = datagram + Bytes{0, 1, 0, 20};
            Be32(head, signer->spi);
            const Md5Digest mac = *HmacMd5(signer->Key(), {head});
            datagram = head + Bytes(mac.begin(), mac.end());
        }
        return datagram;
    }

    // The buffer is cleared before the copy, and the size is set before Parse. Parse has to
    // succeed, so that a false result means AcceptReply refused the reply and not that the
    // datagram was malformed.
    bool Accept(const Bytes& datagram) {
        auto message = CAuthMessage::Make(kReceiveBufferBytes);
        message->ClearForReceive();
        std::copy(datagram.begin(), datagram.end(), message->Bytes());
        message->SetReceived(static_cast<uint32_t>(datagram.size()), kAgent, 1340);
        EXPECT_EQ(message->Parse(), PARSE_OK);
        return AcceptReply(*message, records, table);
    }

    // Declared before the table, which is built with a reference to it; members are constructed in
    // this order and destroyed in reverse.
    CTimerList timers;
    CSecurityAssociationTable table{timers};
    // Points to the entry that the table created in SetUp; the fixture does not free it.
    CSecurityAssociation* association = nullptr;
    ReplyRecords records;
};

const Bytes kEapSuccess = Extension(2, Eap(3, 1, {}));

TEST_F(AcceptReplyTest, EachKindOfReplyMustAnswerTheRequestOfItsPhase) {
    struct Case {
        const char* name;
        uint8_t code;
        Identification id;
        bool withEap;
        bool accepted;
    };
    // An EAP reply has to answer the EAP-phase request and an accepting reply the registration,
    // while a rejection may answer either of them. An identification that matches neither is
    // refused even for a rejection.
    const Case cases[] = {
        {"EAP reply to the EAP-phase request", REPLY_EAP_CONTINUE, kEapRequest, true, true},
        {"EAP reply to the registration", REPLY_EAP_CONTINUE, kRegistration, true, false},
        {"registration reply to the registration", REPLY_ACCEPTED, kRegistration, false, true},
        {"registration reply to the EAP-phase request", REPLY_ACCEPTED, kEapRequest, false, false},
        {"rejection of the registration while an EAP request is out", REPLY_REJECTED, kRegistration,
         true, true},
        {"rejection of the EAP-phase request", REPLY_REJECTED, kEapRequest, false, true},
        {"rejection of nothing sent", REPLY_REJECTED, {0, 333333}, true, false},
    };
    for (const Case& c : cases) {
        // Several cases reuse an identification that an earlier one had accepted, such as the
        // registration's in the third and fifth. Without this reset the later ones would be
        // dropped as duplicates.
        records.replySeen = false;
        EXPECT_EQ(Accept(Answer(c.code, c.id, c.withEap ? kEapSuccess : Bytes{}, association)),
                  c.accepted)
            << c.name;
    }
}

TEST_F(AcceptReplyTest, TheAddressesMustBeOurs) {
    // Code and identification are those of the reply accepted at the end of this test, so the
    // address is the one thing that can cause the refusal.
    Bytes toAnother = Reply(REPLY_ACCEPTED, 60, Address(10, 36, 0, 2), kAgent, kRegistration.time,
                            kRegistration.fraction);
    EXPECT_FALSE(Accept(toAnother));
    Bytes fromAnother = Reply(REPLY_ACCEPTED, 60, kClient, Address(10, 36, 0, 253),
                              kRegistration.time, kRegistration.fraction);
    EXPECT_FALSE(Accept(fromAnother));
    EXPECT_TRUE(Accept(Answer(REPLY_ACCEPTED, kRegistration)));
}

// After an acceptance the identification is kept in lastAccepted, and a second reply carrying it
// is dropped. A reply to a newer registration has a different identification and passes.
TEST_F(AcceptReplyTest, AReplyDeliveredTwiceIsActedOnOnce) {
    const Bytes reply = Answer(REPLY_ACCEPTED, kRegistration, {}, association);
    EXPECT_TRUE(Accept(reply));
    EXPECT_EQ(records.lastAccepted, kRegistration);
    EXPECT_FALSE(Accept(reply));
    // The next registration gets its reply.
    records.lastRegistration = {kRegistration.time + 30, 444444};
    EXPECT_TRUE(Accept(Answer(REPLY_ACCEPTED, records.lastRegistration, {}, association)));
}

TEST_F(AcceptReplyTest, AnAuthenticatorThatDoesNotVerifyDropsTheReplyAndNotTheGenuineOne) {
    CSecurityAssociation forger;
    // The forger uses the spi that the table knows, so the association is found and the digest
    // comparison has to refuse the reply.
    forger.spi = kSpi;
    forger.keyLength = 16;
    std::fill_n(forger.key, 16, 0x00);
    EXPECT_FALSE(Accept(Answer(REPLY_ACCEPTED, kRegistration, {}, &forger)));
    Bytes tampered = Answer(REPLY_ACCEPTED, kRegistration, {}, association);
    // Changed after signing: 60 becomes 61, and the digest no longer fits.
    tampered[3] ^= 1;  // the lifetime granted
    EXPECT_FALSE(Accept(tampered));
    CSecurityAssociation unknown = *association;
    // The key is right, but no association in the table has this spi.
    unknown.spi = kSpi + 1;
    EXPECT_FALSE(Accept(Answer(REPLY_ACCEPTED, kRegistration, {}, &unknown)));
    // The refused replies left no mark. Had one set replySeen with this identification, the
    // genuine reply below would be dropped as a duplicate.
    EXPECT_FALSE(records.replySeen);
    EXPECT_TRUE(Accept(Answer(REPLY_ACCEPTED, kRegistration, {}, association)));
}

TEST_F(AcceptReplyTest, AReplyWithoutAuthenticatorPassesForTheEngineToJudge) {
    // EAP code 4 is a failure. An unsigned reply with a matching identification and addresses is
    // let through here; this function does not decide what it is worth.
    EXPECT_TRUE(Accept(Answer(REPLY_REJECTED, kEapRequest, Extension(2, Eap(4, 1, {})))));
}

class ResynchroniseTest : public ::testing::Test {
  protected:
    // One billion seconds since 1970 is 3208988800 counted from 1900, the difference being
    // 2208988800. The extra half second shows up as fraction 500000.
    void SetUp() override { w32::UseManualClock(1'000'000'000 * kSecond + 500'000); }
    void TearDown() override {
        // Back to offset 0: adopt our own unadjusted time.
        AdoptAgentTime(IdentificationNow().time - static_cast<uint32_t>(ClockOffset()));
        EXPECT_EQ(ClockOffset(), 0);
        w32::UseRealClock();
    }

    static void Resync(uint32_t agentTimeWord) {
        auto message = CAuthMessage::Make(kReceiveBufferBytes);
        const Bytes reply = Reply(REPLY_RESYNC, 0, kClient, kAgent, agentTimeWord, 1);
        std::copy(reply.begin(), reply.end(), message->Bytes());
        message->SetReceived(static_cast<uint32_t>(reply.size()), kAgent, 1340);
        ASSERT_EQ(message->Parse(), PARSE_OK);
        Resynchronise(*message);
    }
};

TEST_F(ResynchroniseTest, RequestsBuiltAfterwardsCarryTheAgentsTime) {
    const RequestAddresses addresses{kClient, kAgent};
    // The unadjusted time shows that the test starts from offset 0.
    EXPECT_EQ(BuildNakRequest(addresses, 1, 0)->HeaderIdentification().time, 3208988800u);
    Resync(3208988800u + 100);
    EXPECT_EQ(ClockOffset(), 100);
    w32::AdvanceClock(2000);
    // Two seconds on, our own clock reads 3208988802, and the offset of 100 makes it 3208988902.
    // The fraction is untouched.
    EXPECT_EQ(BuildNakRequest(addresses, 1, 0)->HeaderIdentification(),
              (Identification{3208988902u, 500000}));
    // A second resynchronisation adjusts from the offset in force.
    Resync(3208988902u - 50);
    // The agent's 3208988852 is 50 behind our adjusted time, so 100 becomes 50. Taking the
    // difference as the new offset without adding the old one would give -50.
    EXPECT_EQ(ClockOffset(), 50);
    Resync(3208988800u);
    // Our own clock still reads 3208988802, two seconds ahead of the agent, so the offset goes
    // negative.
    EXPECT_EQ(ClockOffset(), -2);
}

}  // namespace
