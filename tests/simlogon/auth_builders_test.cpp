/*
 * Checks byte for byte the messages the client sends to the agent while logging on. The fixture
 * stops the clock at a known moment, which fixes the identification in the header, and the
 * expected bytes are put together from that header and the extensions. Messages that need a key
 * find it in the fixture's association table, so a test calls Association() before it builds one.
 * Authenticators are recomputed here from the message's own bytes and the same key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/kernel/clock.h"
#include "simlogon/auth/auth_builders.h"
#include "tests/simlogon/auth_wire_bytes.h"

namespace {

using wire::Address;

// The manual clock counts in microseconds.
constexpr int64_t kSecond = 1'000'000;
const RequestAddresses kAddresses{Address(10, 36, 0, 1), Address(10, 36, 0, 254)};
// The header of a request built at Unix time 1000000000.5 with offset 0.
const char kHeaderAddressesAndId[] = "0a240001 0a2400fe 804845bf 20a10700";

class BuildersTest : public ::testing::Test {
  protected:
    // Must run before a builder is called, since the builders take the identification from this
    // clock. TearDown() puts the real clock back so that later tests in the process are not left
    // with a stopped one.
    void SetUp() override { w32::UseManualClock(1'000'000'000 * kSecond + 500'000); }
    void TearDown() override { w32::UseRealClock(); }

    // Files a record under the agent's address with the 16-byte key A0 to AF. The reference points
    // into the table, so it holds good only while the record stays there.
    CSecurityAssociation& Association(uint32_t spi) {
        CSecurityAssociation* record = table.Create(kAddresses.agent);
        record->spi = spi;
        for (int i = 0; i < 16; ++i)
            record->key[i] = static_cast<uint8_t>(0xA0 + i);
        record->keyLength = 16;
        return *record;
    }

    CTimerList timers;
    // Declared after timers because it is constructed with them; members are destroyed in reverse
    // order, so the table goes first.
    CSecurityAssociationTable table{timers};
};

// A solicitation has none of the 20 header bytes that the requests below begin with.
TEST_F(BuildersTest, TheSolicitationIsTwoBytes) {
    const auto message = BuildSolicitation();
    EXPECT_EQ(HexOf(message->View()), "0100");
    EXPECT_TRUE(message->Has(AuthPart::Solicitation));
}

TEST_F(BuildersTest, TheIdentificationIsSecondsSince1900AndMicrosecondsLittleEndian) {
    const auto message = BuildNotificationResponseRequest(kAddresses, 1);
    // The identification follows type, code, lifetime and two addresses: 1 + 1 + 2 + 4 + 4 = 12
    // bytes.
    EXPECT_EQ(HexOf(message->View().subspan(12, 8)), "804845bf20a10700");
    EXPECT_EQ(message->HeaderIdentification(), (Identification{3208988800u, 500000u}));
}

TEST_F(BuildersTest, EachRequestWithoutKeyHasItsHeaderAndEapResponse) {
    const Bytes nonce = Hex("000102030405060708090a0b0c0d0e0f");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CAuthMessage>()> build;
        AuthPart response;
        const char* lifetime;
        const char* extensions;
    };
    // The length stands twice, in the extension's header and in the EAP header, and agrees because
    // the EAP message fills the extension. For the identity it is 4 bytes of EAP header, 1 of type
    // and 6 of text, so 0x0b. Only the nak is given a lifetime, 60, hence 003c.
    const Case cases[] = {
        {"identity", [] { return BuildIdentityRequest(kAddresses, "0262@x"); },
         AuthPart::IdentityResponse, "0000", "0002000b 0200000b01 303236324078"},
        {"start", [&] { return BuildStartResponseRequest(kAddresses, 7, 1, 14400, nonce); },
         AuthPart::SimStartResponse, "0000",
         "0002001c 0207001c 12 01 01 00 00003840 000102030405060708090a0b0c0d0e0f"},
        {"notification", [] { return BuildNotificationResponseRequest(kAddresses, 9); },
         AuthPart::NotificationResponse, "0000", "00020005 0209000502"},
        {"nak", [] { return BuildNakRequest(kAddresses, 9, 60); }, AuthPart::Nak, "003c",
         "00020006 020900060312"},
        {"bad subtype", [] { return BuildBadSubtypeRequest(kAddresses, 4, 9); },
         AuthPart::BadSubtypeResponse, "0000", "00020007 02040007120309"},
        {"bad version", [] { return BuildBadVersionRequest(kAddresses, 4); },
         AuthPart::BadVersionResponse, "0000", "00020008 0204000812040001"},
    };
    for (const Case& c : cases) {
        const auto message = c.build();
        ASSERT_NE(message, nullptr) << c.name;
        const Bytes expected =
            Hex(std::string("0300") + c.lifetime + kHeaderAddressesAndId + c.extensions);
        EXPECT_EQ(HexOf(message->View()), HexOf(expected)) << c.name;
        // The buffer is allocated to the exact size, so a builder that reckons its length wrongly
        // shows here.
        EXPECT_EQ(message->Size(), message->Capacity()) << c.name;
        EXPECT_TRUE(message->Has(AuthPart::RequestHeader) && message->Has(AuthPart::EapExtension) &&
                    message->Has(c.response))
            << c.name;
    }
}

TEST_F(BuildersTest, AnIdentityIsAtMost255Bytes) {
    const std::string longest(255, '7');
    const auto message = BuildIdentityRequest(kAddresses, longest);
    ASSERT_NE(message, nullptr);
    // The 29 bytes are the header (20), the extension header (4), the EAP header (4) and the type
    // (1). One byte more of identity gives no message at all; it is not cut short.
    EXPECT_EQ(message->Size(), 29u + 255u);
    EXPECT_EQ(BuildIdentityRequest(kAddresses, longest + "7"), nullptr);
}

// The 44 bytes are the header (20), the extension header (4), the SPI (4) and the authenticator
// (16). The extension's length field, 0x14, counts the SPI and the authenticator but not its own
// header.
TEST_F(BuildersTest, ARegistrationIs44BytesWhoseAuthenticatorCoversTheFirst28) {
    const CSecurityAssociation& association = Association(0x01020304);
    const auto message = BuildRegistrationRequest(kAddresses, 14400, 0x01020304, table);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->Size(), 44u);
    EXPECT_EQ(HexOf(message->View().first(28)),
              HexOf(Hex(std::string("03003840") + kHeaderAddressesAndId + "00010014 01020304")));
    EXPECT_EQ(message->AuthCovered().size(), 28u);
    EXPECT_EQ(HexOf(message->View().last(16)),
              HexOf(*HmacMd5(association.Key(), {message->View().first(28)})));
    // A deregistration is the same request with lifetime 0.
    const auto deregistration = BuildRegistrationRequest(kAddresses, 0, 0x01020304, table);
    EXPECT_EQ(deregistration->HeaderLifetime(), 0);
}

TEST_F(BuildersTest, TheChallengeResponseCarriesMacSresTheNewSpiAndTheNewKeysAuthenticator) {
    const CSecurityAssociation& association = Association(0xCAFEF00D);
    // Material for two RANDs: 2 x 16 bytes of RAND, 2 x 8 of Kc and 2 x 4 of SRES.
    const Bytes rands(32, 0x5A), kcs = Hex("01020304050607081112131415161718"),
                                 sres = Hex("a1a2a3a4b1b2b3b4"), nonce(16, 0x33);
    const ChallengeAnswer answer{.eapIdentifier = 0x21,
                                 .version = 1,
                                 .lifetime = 60,
                                 .sim = {rands, kcs, sres},
                                 .imsi = "001010123456789",
                                 .nonce = nonce,
                                 .newSpi = 0xCAFEF00D};
    const auto message = BuildChallengeResponseRequest(kAddresses, answer, table);
    ASSERT_NE(message, nullptr);
    // Header 20, EAP extension 4 + 24, new SPI extension 4 + 8 and authentication extension 4 + 4
    // + 16 make 84. The authenticator covers all but its own 16 bytes, so 68, and with them the
    // new SPI.
    ASSERT_EQ(message->Size(), 84u);
    const Md5Digest macSres = *MacSres(answer.sim, PackImsi(answer.imsi), nonce);
    EXPECT_EQ(HexOf(message->View().first(68)),
              HexOf(Hex(std::string("0300003c") + kHeaderAddressesAndId +
                        "00020018 02210018 12 02 01 00" + HexOf(macSres) +
                        "00030008 cafef00d 00000001 00010014 cafef00d")));
    EXPECT_EQ(HexOf(message->View().last(16)),
              HexOf(*HmacMd5(association.Key(), {message->View().first(68)})));
}

// The table is searched by agent address and SPI together. The record is for SPI 7 at
// kAddresses.agent, so SPI 8 there and SPI 7 at another agent both find nothing, and the builder
// returns null instead of an unsigned message.
TEST_F(BuildersTest, NoKeyNoMessage) {
    Association(7);
    EXPECT_EQ(BuildRegistrationRequest(kAddresses, 60, 8, table), nullptr);
    EXPECT_EQ(BuildRegistrationRequest({kAddresses.client, Address(10, 36, 0, 253)}, 60, 7, table),
              nullptr);
    const ChallengeAnswer answer{.eapIdentifier = 1, .version = 1, .lifetime = 60, .newSpi = 8};
    EXPECT_EQ(BuildChallengeResponseRequest(kAddresses, answer, table), nullptr);
}

}  // namespace
