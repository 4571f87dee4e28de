/*
 * Feeds hand-made datagrams to the parser of received messages and checks the result code and the
 * fields it leaves behind. Small helpers put a datagram together from a header and extensions;
 * Received() loads it as the transport would, and Parse() is then called on it. The parser judges
 * structure alone: the authenticators here are filler, and it accepts them. The last test covers
 * the choice of a SIM version from a parsed list.
 */
#include <gtest/gtest.h>

#include <string>

#include "simlogon/auth/auth_message.h"
#include "interface/logon/auth_wire.h"
#include "simlogon/auth/sim_versions.h"
#include "tests/simlogon/auth_wire_bytes.h"

namespace {

using namespace wire;

const uint32_t kClient = Address(10, 36, 0, 1);
const uint32_t kAgent = Address(10, 36, 0, 254);

// The order matters: clearing sets the size to 0, so the bytes are copied and the size set after
// it. The copy does not check the length, so a datagram must not exceed kReceiveBufferBytes.
std::unique_ptr<CAuthMessage> Received(const Bytes& datagram) {
    auto message = CAuthMessage::Make(kReceiveBufferBytes);
    message->ClearForReceive();
    std::copy(datagram.begin(), datagram.end(), message->Bytes());
    message->SetReceived(static_cast<uint32_t>(datagram.size()), kAgent, 1340);
    return message;
}

AuthParseResult Parse(const Bytes& datagram) {
    return Received(datagram)->Parse();
}

// A header without extensions, 20 bytes long, to which the tests append what they examine.
Bytes AReply() {
    return Reply(10, 0, kClient, kAgent, 3208988800u, 500000);
}

// The body is the SPI and filler: by default 4 + 16 bytes, room for a whole authenticator. With 16
// in all only 12 are left for it, which one case below uses.
Bytes Auth(uint32_t spi, size_t bodyBytes = 20) {
    Bytes body;
    Be32(body, spi);
    body.resize(bodyBytes, 0xEE);
    return Extension(1, body);
}

// A RAND has 16 bytes.
Bytes Rands(size_t count) {
    return Bytes(count * 16, 0x77);
}

const Bytes kMacRand(16, 0x4D);

// Without its last byte.
Bytes Cut(Bytes datagram) {
    datagram.pop_back();
    return datagram;
}

Bytes Raw(uint32_t address) {
    Bytes out;
    Raw32(out, address);
    return out;
}

// The codes follow where parsing stops. Too few bytes for what a length or type promises is
// PARSE_TRUNCATED; an extension that is repeated or out of order is PARSE_MISPLACED_EXTENSION.
// Unknown extension types from 0x8000 up are skipped (0x9000), while lower ones (5) are an error.
// The authentication extension has to be the last thing in the datagram, and a failure text has to
// follow an EAP failure.
TEST(Parse, EveryResultCode) {
    struct Case {
        const char* name;
        Bytes datagram;
        AuthParseResult result;
    };
    // A success is just the four EAP header bytes. Parsing goes on from the end of the EAP
    // message, not from the end of its extension, so spare bytes inside the extension are read as
    // further extensions: 90 00 00 00 is skipped, 00 05 00 00 is refused.
    const Bytes success = Eap(3, 5, {});
    const Bytes failure = Eap(4, 5, {});
    // A Start has to be exactly as long as its version count says: 4 header bytes, type, subtype,
    // the count and 3 versions make 10, so a count of 2 with length 10 fails. A challenge has to
    // carry whole RANDs, at least one and at most 20. The message types that a client sends
    // itself, 1 and 3, are unknown when received.
    const Case cases[] = {
        {"empty datagram", {}, PARSE_TRUNCATED},
        {"reply of 19 bytes", Cut(AReply()), PARSE_TRUNCATED},
        {"bare reply", AReply(), PARSE_OK},
        {"advertisement of 7 bytes", Bytes{2, 0, 0, 0, 0, 0, 0}, PARSE_TRUNCATED},
        {"advertisement", Advertisement({1, 2}, 60), PARSE_OK},
        {"advertisement whose N overruns",
         [] {
             Bytes a = Advertisement({1, 2}, 60);
             // Byte 3 is the number of list entries, so this claims one more than the two that
             // follow.
             a[3] = 3;
             return a;
         }(),
         PARSE_MISPLACED_EXTENSION},
        {"solicitation received", Bytes{1, 0}, PARSE_UNKNOWN_TYPE},
        {"request received", Bytes{3, 0, 0, 0} + Bytes(16, 0), PARSE_UNKNOWN_TYPE},
        {"type 9", Bytes{9, 1, 2, 3}, PARSE_UNKNOWN_TYPE},
        {"EXT_AUTH last", AReply() + Auth(7), PARSE_OK},
        {"EXT_AUTH then a byte", AReply() + Auth(7) + Bytes{0}, PARSE_MISPLACED_EXTENSION},
        {"EXT_AUTH then an extension", AReply() + Auth(7) + Extension(0x9000, {}),
         PARSE_MISPLACED_EXTENSION},
        {"EXT_AUTH too short for its authenticator", AReply() + Auth(7, 16), PARSE_TRUNCATED},
        {"EXT_AUTH overrunning", Cut(AReply() + Auth(7)), PARSE_TRUNCATED},
        {"two EXT_EAP", AReply() + Extension(2, success) + Extension(2, success),
         PARSE_MISPLACED_EXTENSION},
        {"failure text before the failure",
         AReply() + Extension(0x8000, TextBytes("1234")) + Extension(2, failure),
         PARSE_MISPLACED_EXTENSION},
        {"failure text after the failure",
         AReply() + Extension(2, failure) + Extension(0x8000, TextBytes("1234")), PARSE_OK},
        {"failure text after a success",
         AReply() + Extension(2, success) + Extension(0x8000, TextBytes("1234")),
         PARSE_MISPLACED_EXTENSION},
        {"two failure texts",
         AReply() + Extension(2, failure) + Extension(0x8000, {}) + Extension(0x8000, {}),
         PARSE_MISPLACED_EXTENSION},
        {"failure text overrunning",
         Cut(AReply() + Extension(2, failure) + Extension(0x8000, TextBytes("12"))),
         PARSE_TRUNCATED},
        {"type 0x9000 skipped", AReply() + Extension(0x9000, Bytes(9, 1)) + Auth(7), PARSE_OK},
        {"type 0x9000 overrunning", AReply() + Bytes{0x90, 0, 0, 9, 1}, PARSE_TRUNCATED},
        {"type 0x0005", AReply() + Extension(5, {}), PARSE_UNKNOWN_EXTENSION},
        {"EXT_NEW_SPI is never received", AReply() + Extension(3, Bytes(8, 0)),
         PARSE_UNKNOWN_EXTENSION},
        {"extension header cut", AReply() + Bytes{0x90, 0, 0}, PARSE_TRUNCATED},
        {"two agent addresses",
         Advertisement({1}, 60) + Extension(0x8001, Raw(kAgent)) + Extension(0x8001, Raw(kAgent)),
         PARSE_MISPLACED_EXTENSION},
        {"agent address too short", Advertisement({1}, 60) + Extension(0x8001, {10, 36}),
         PARSE_TRUNCATED},
        {"EAP header cut", AReply() + Bytes{0, 2, 0, 4, 3, 1, 0}, PARSE_TRUNCATED},
        {"success, then the extension's remaining bytes as an extension",
         AReply() + Extension(2, success + Bytes{0x90, 0, 0, 0}), PARSE_OK},
        {"success, then an unknown extension inside it",
         AReply() + Extension(2, success + Bytes{0, 5, 0, 0}), PARSE_UNKNOWN_EXTENSION},
        {"EAP response received", AReply() + Extension(2, Eap(2, 1, {1})), PARSE_UNKNOWN_EAP_CODE},
        {"EAP code 5", AReply() + Extension(2, Eap(5, 1, {})), PARSE_UNKNOWN_EAP_CODE},
        {"request type byte cut", AReply() + Bytes{0, 2, 0, 4} + Bytes{1, 1, 0, 5},
         PARSE_TRUNCATED},
        {"identity request", AReply() + Extension(2, Eap(1, 3, {1})), PARSE_UNKNOWN_EAP_TYPE},
        {"notification", AReply() + Extension(2, Eap(1, 3, TextBytes("\2hello"))), PARSE_OK},
        {"notification overrunning", AReply() + Extension(2, Eap(1, 3, {2, 'h'}, 9)),
         PARSE_TRUNCATED},
        {"notification shorter than its type", AReply() + Extension(2, Eap(1, 3, {2}, 4)),
         PARSE_TRUNCATED},
        {"SIM subtype cut", AReply() + Bytes{0, 2, 0, 5} + Bytes{1, 1, 0, 6, 18}, PARSE_TRUNCATED},
        {"SIM subtype 9", AReply() + Extension(2, Eap(1, 3, {18, 9})), PARSE_UNKNOWN_SIM_SUBTYPE},
        {"Start V 3 length 10", AReply() + Extension(2, StartRequest(3, {1, 2, 3})), PARSE_OK},
        {"Start V 2 length 10", AReply() + Extension(2, Eap(1, 3, {18, 1, 2, 1, 2, 3})),
         PARSE_TRUNCATED},
        {"Start longer than the datagram", AReply() + Extension(2, Eap(1, 3, {18, 1, 3, 1, 2}, 10)),
         PARSE_TRUNCATED},
        {"Start without its count", AReply() + Extension(2, Eap(1, 3, {18, 1}, 6)),
         PARSE_TRUNCATED},
        {"challenge of 3 RANDs",
         AReply() + Extension(2, ChallengeRequest(4, 1, 3600, kMacRand, Rands(3))), PARSE_OK},
        {"challenge of 20 RANDs",
         AReply() + Extension(2, ChallengeRequest(4, 1, 3600, kMacRand, Rands(20))), PARSE_OK},
        {"challenge of version 2",
         AReply() + Extension(2, ChallengeRequest(4, 2, 3600, kMacRand, Rands(3))),
         PARSE_UNSUPPORTED_VERSION},
        {"challenge without RANDs",
         AReply() + Extension(2, ChallengeRequest(4, 1, 3600, kMacRand, {})), PARSE_TRUNCATED},
        {"challenge of 21 RANDs",
         AReply() + Extension(2, ChallengeRequest(4, 1, 3600, kMacRand, Rands(21))),
         PARSE_TRUNCATED},
        {"challenge with part of a RAND",
         AReply() + Extension(2, ChallengeRequest(4, 1, 3600, kMacRand, Bytes(17, 1))),
         PARSE_TRUNCATED},
        {"challenge cut before MAC_RAND", AReply() + Extension(2, Eap(1, 4, {18, 2, 1, 0, 0, 0})),
         PARSE_TRUNCATED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.datagram), c.result) << c.name;
}

TEST(Parse, AnAdvertisementShowsItsListItsFieldsAndTheAgentsAddress) {
    // The unknown extension in between is skipped, and the two bytes after the address do no harm:
    // an address extension may be longer than 4 bytes but not shorter.
    auto message = Received(Advertisement({7, 1}, 600) + Extension(0x9000, {1, 2}) +
                            Extension(0x8001, Raw(kAgent) + Bytes{0, 0}));
    ASSERT_EQ(message->Parse(), PARSE_OK);
    EXPECT_TRUE(message->AdvertisementLists(1));
    EXPECT_FALSE(message->AdvertisementLists(2));
    EXPECT_EQ(message->AdvertisedLifetimeLimit(), 600);
    EXPECT_EQ(message->AdvertisedValue(), 0x1234);
    EXPECT_EQ(message->AgentAddressExtension(), kAgent);
    EXPECT_EQ(message->SenderAddress(), kAgent);
    EXPECT_EQ(message->SenderPort(), 1340);
}

TEST(Parse, AChallengeReplyShowsWhatTheEngineTakesFromIt) {
    Bytes rands = Rands(2);
    // Makes the second RAND differ from the first, so that a parser returning the first one twice
    // is found out.
    rands[16] = 0x99;
    auto message = Received(Reply(10, 0, kClient, kAgent, 1, 2) +
                            Extension(2, ChallengeRequest(0x42, 1, 14400, kMacRand, rands)) +
                            Auth(0xABCD0001));
    ASSERT_EQ(message->Parse(), PARSE_OK);
    EXPECT_EQ(message->HeaderCode(), REPLY_EAP_CONTINUE);
    EXPECT_EQ(message->HeaderClientAddress(), kClient);
    EXPECT_EQ(message->HeaderAgentAddress(), kAgent);
    EXPECT_EQ(message->HeaderIdentification(), (Identification{1, 2}));
    EXPECT_TRUE(message->Has(AuthPart::EapRequest));
    EXPECT_FALSE(message->Has(AuthPart::SimStartRequest));
    EXPECT_EQ(message->EapIdentifier(), 0x42);
    // A challenge has 28 bytes before its RANDs, the 4-byte EAP header included, and here two
    // RANDs of 16.
    EXPECT_EQ(message->EapLength(), 28 + 32);
    EXPECT_EQ(message->ChallengeKeyLifetime(), 14400u);
    EXPECT_EQ(HexOf(message->ChallengeMacRand()), HexOf(kMacRand));
    EXPECT_EQ(HexOf(message->ChallengeRands()), HexOf(rands));
    EXPECT_EQ(message->AuthSpi(), 0xABCD0001u);
    // Header 20, extension header 4, EAP message 60, and the authentication extension's own header
    // and SPI, 8: the 92 bytes before the authenticator.
    EXPECT_EQ(message->AuthCovered().size(), 20u + 4 + 60 + 8);
}

// A longer text is cut and not refused: 300 bytes parse as PARSE_OK, and 256 are kept.
TEST(Parse, AFailureTextIsKeptToItsFirst256Bytes) {
    const Bytes text(300, '7');
    auto message = Received(Reply(15, 0, kClient, kAgent, 1, 2) + Extension(2, Eap(4, 1, {})) +
                            Extension(0x8000, text));
    ASSERT_EQ(message->Parse(), PARSE_OK);
    EXPECT_TRUE(message->Has(AuthPart::EapFailure));
    EXPECT_EQ(message->FailureText().size(), 256u);
}

// These results are errors, yet the engine answers such requests and has to name them. So the
// identifier, and for an unknown subtype the subtype as well, must be readable although Parse()
// did not succeed.
TEST(Parse, RequestsToBeAnsweredShowTheirIdentifierAndSubtype) {
    auto unknownType = Received(AReply() + Extension(2, Eap(1, 0x11, {1})));
    EXPECT_EQ(unknownType->Parse(), PARSE_UNKNOWN_EAP_TYPE);
    EXPECT_EQ(unknownType->EapIdentifier(), 0x11);
    auto unknownSubtype = Received(AReply() + Extension(2, Eap(1, 0x12, {18, 9})));
    EXPECT_EQ(unknownSubtype->Parse(), PARSE_UNKNOWN_SIM_SUBTYPE);
    EXPECT_EQ(unknownSubtype->EapIdentifier(), 0x12);
    EXPECT_EQ(unknownSubtype->EapSimSubtype(), 9);
    auto badVersion =
        Received(AReply() + Extension(2, ChallengeRequest(0x13, 3, 60, kMacRand, Rands(1))));
    EXPECT_EQ(badVersion->Parse(), PARSE_UNSUPPORTED_VERSION);
    EXPECT_EQ(badVersion->EapIdentifier(), 0x13);
}

// One message object serves read after read, so the parts found last time must not show through.
// With size 0 it parses like the empty datagram, as truncated.
TEST(Parse, ClearingForTheNextReadForgetsTheLastDatagram) {
    auto message = Received(AReply() + Extension(2, StartRequest(3, {1})));
    ASSERT_EQ(message->Parse(), PARSE_OK);
    message->ClearForReceive();
    EXPECT_EQ(message->Size(), 0u);
    EXPECT_FALSE(message->Has(AuthPart::SimStartRequest));
    EXPECT_EQ(message->Parse(), PARSE_TRUNCATED);
}

// The client speaks version 1. A higher offer it does not speak is passed over, order and repeats
// do not matter, and 0 means that there is nothing in common.
TEST(SimVersions, TheHighestOfferedThatTheClientSpeaks) {
    EXPECT_EQ(ChooseSimVersion(Bytes{2, 1}), 1);
    EXPECT_EQ(ChooseSimVersion(Bytes{1, 2, 1}), 1);
    EXPECT_EQ(ChooseSimVersion(Bytes{2}), 0);
    EXPECT_EQ(ChooseSimVersion(Bytes{}), 0);
    // The list goes through the parser here and keeps the order in which it was sent.
    auto message = Received(AReply() + Extension(2, StartRequest(3, {2, 1})));
    ASSERT_EQ(message->Parse(), PARSE_OK);
    EXPECT_EQ(HexOf(message->StartVersions()), "0201");
    EXPECT_EQ(ChooseSimVersion(message->StartVersions()), 1);
}

}  // namespace
