/*
 * Checks the digests, the values derived from SIM triplets and the table of security associations.
 * Md5 and HmacMd5 are first held against published vectors; DefinedHmac, built on Md5 alone, then
 * serves as a second opinion for key lengths without a vector and for the derived values. The
 * association tests run on a manual clock, where time passes only through AdvanceClock and a timer
 * fires only when RunDue is called after it. The last tests join both halves: a challenge is
 * verified, and the resulting record is looked up, timed and expired.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/kernel/clock.h"
#include "simlogon/auth/security_association.h"
#include "simlogon/auth/sim_keys.h"
#include "tests/simlogon/hex.h"

namespace {

// The clock is set in microseconds, while AdvanceClock takes milliseconds; mixing the two puts a
// test off by a factor of a thousand.
constexpr int64_t kSecond = 1'000'000;

Bytes Repeated(uint8_t value, size_t count) {
    return Bytes(count, value);
}

// The parts are only views; temporaries passed in the braces live until the end of the full
// expression, which is long enough because the result is a copy.
Bytes Concatenated(std::initializer_list<ByteView> parts) {
    Bytes all;
    for (ByteView part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// RFC 2104's definition written out over MD5, to check keys the RFCs have no vector for.
Md5Digest DefinedHmac(Bytes key, ByteView message) {
    // Only a key longer than the block is hashed, down to 16 bytes. One of exactly 64 bytes is
    // used as it is, and one of 65 is not.
    if (key.size() > 64) {
        const Md5Digest hashed = *Md5(key);
        key.assign(hashed.begin(), hashed.end());
    }
    // Short and hashed keys alike are filled with zeros to the full block, which the two pads
    // below rely on.
    key.resize(64, 0);
    Bytes inner(64), outer(64);
    for (size_t i = 0; i < 64; ++i) {
        inner[i] = key[i] ^ 0x36;
        outer[i] = key[i] ^ 0x5C;
    }
    // The inner hash covers the padded key and the message, the outer one the other pad and the 16
    // bytes of the inner digest.
    const Md5Digest innerHash = *Md5(Concatenated({inner, message}));
    return *Md5(Concatenated({outer, innerHash}));
}

TEST(Md5, Rfc1321Suite) {
    // The lengths matter: 62 characters fit one block but push the padding into a second, and 80
    // characters need a second block for the text itself.
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456"
         "7890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : suite)
        EXPECT_EQ(HexOf(*Md5(TextBytes(text))), digest) << text;
}

TEST(HmacMd5, Rfc2104AndRfc2202CasesAmongThemKeysLongerThanABlock) {
    struct Case {
        Bytes key;
        Bytes data;
        const char* digest;
    };
    // The 80-byte keys exceed the 64-byte block and so take the path that hashes the key first;
    // the last case also has data longer than a block.
    const Case cases[] = {
        {Repeated(0x0B, 16), TextBytes("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {TextBytes("Jefe"), TextBytes("what do ya want for nothing?"),
         "750c783e6ab0b503eaa86e310a5db738"},
        {Repeated(0xAA, 16), Repeated(0xDD, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
        {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeated(0xCD, 50),
         "697eaf0aca3a3aea3a75164746ffaa79"},
        {Repeated(0x0C, 16), TextBytes("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
        {Repeated(0xAA, 80), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {Repeated(0xAA, 80),
         TextBytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexOf(*HmacMd5(c.key, {c.data})), c.digest);
}

TEST(HmacMd5, KeysOfOneAndTwentyTripletsAndPastTheBlockFollowTheDefinition) {
    const Bytes message = TextBytes("the RAND list, NONCE_MT and the key lifetime");
    // A Kc has 8 bytes, so 8 and 160 are the keys of one and of twenty triplets, while 64 and 65
    // lie on either side of the block size.
    for (size_t keyBytes : {size_t{8}, size_t{16}, size_t{64}, size_t{65}, size_t{160}}) {
        Bytes key(keyBytes);
        // Stepping by 7 gives no value twice within 160 bytes, so a key that is cut short or
        // reordered shows in the digest.
        for (size_t i = 0; i < keyBytes; ++i)
            key[i] = static_cast<uint8_t>(i * 7 + 3);
        EXPECT_EQ(*HmacMd5(key, {message}), DefinedHmac(key, message)) << keyBytes;
    }
}

TEST(HmacMd5, TheMessageIsTheBuffersInTheirOrder) {
    const Bytes key = Repeated(0x42, 24);
    const Bytes a = TextBytes("first"), b = TextBytes(""), c = TextBytes("third part");
    // The empty buffer in the middle must add nothing, not even a separator.
    EXPECT_EQ(*HmacMd5(key, {a, b, c}), *HmacMd5(key, {Concatenated({a, b, c})}));
    EXPECT_NE(*HmacMd5(key, {c, a}), *HmacMd5(key, {a, c}));
}

TEST(PackedImsi, TwoDigitsAByteAndAnOddCountEndsInF) {
    // Fifteen digits fill seven bytes and leave the 9 to be paired with f. A literal f counts as a
    // digit too, so "262f" packs to the bytes that "262" would give.
    const std::pair<const char*, const char*> cases[] = {
        {"001010123456789", "001010123456789f"},
        {"0010101234567890", "0010101234567890"},
        {"2", "2f"},
        {"", ""},
        {"12a4x9", "12a4"},  // packing stops at the first character that is not hexadecimal
        {"262f", "262f"},
    };
    for (const auto& [digits, packed] : cases)
        EXPECT_EQ(HexOf(PackImsi(digits)), packed) << digits;
}

// Three triplets of a challenge, as a SIM would give them.
struct ThreeTriplets {
    // The sizes are 48 bytes of RAND, 24 of Kc and 12 of SRES. These lists must stay declared
    // before sim, which is initialised from them.
    Bytes rands = Concatenated({Repeated(0x11, 16), Repeated(0x22, 16), Repeated(0x33, 16)});
    Bytes kcs = Hex("0102030405060708 1112131415161718 2122232425262728");
    Bytes sres = Hex("a1a2a3a4 b1b2b3b4 c1c2c3c4");
    Bytes nonce = Hex("000102030405060708090a0b0c0d0e0f");
    SimResults sim{rands, kcs, sres};
};

TEST(DerivedValues, EachIsKeyedWithTheKcListOverItsMessage) {
    ThreeTriplets t;
    const Bytes imsi = PackImsi("001010123456789");
    // The lifetime enters as four bytes, high byte first: 14400 is 0x3840, hence 00003840. With 48
    // bytes of RAND and 16 of nonce that makes 68.
    const Bytes macRandMessage = Concatenated({t.rands, t.nonce, Hex("00003840")});
    ASSERT_EQ(macRandMessage.size(), 68u);
    EXPECT_EQ(*ExpectedMacRand(t.sim, t.nonce, 14400), DefinedHmac(t.kcs, macRandMessage));
    // Here the message is 12 bytes of SRES, 8 of packed IMSI and 16 of nonce, 36 in all.
    const Bytes macSresMessage = Concatenated({t.sres, imsi, t.nonce});
    ASSERT_EQ(macSresMessage.size(), 36u);
    EXPECT_EQ(*MacSres(t.sim, imsi, t.nonce), DefinedHmac(t.kcs, macSresMessage));
    EXPECT_EQ(*AssociationKey(t.sim, imsi, t.nonce),
              DefinedHmac(t.kcs, Concatenated({t.rands, imsi, t.nonce})));
}

// The table is built on the timer list, so timers must stay declared before it and is destroyed
// after it.
class AssociationTest : public ::testing::Test {
  protected:
    void SetUp() override { w32::UseManualClock(1'000'000'000 * kSecond); }
    void TearDown() override { w32::UseRealClock(); }

    static uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const uint8_t bytes[4] = {a, b, c, d};
        uint32_t address;
        // Copying the bytes keeps network order in memory whatever the byte order of the host.
        std::memcpy(&address, bytes, sizeof(address));
        return address;
    }

    CTimerList timers;
    CSecurityAssociationTable table{timers};
};

TEST_F(AssociationTest, RecordsAreFoundByAgentAndSpiAndTheFirstOfEqualOnesWins) {
    const uint32_t agent = Address(10, 1, 0, 1);
    // Shares its first byte with the agent and later gets the same SPI as two of the agent's
    // records, so a lookup has to compare the whole address.
    const uint32_t sameChain = Address(10, 9, 9, 9);
    CSecurityAssociation* zero = table.Create(agent);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(table.Find(agent, 0), zero);  // in the table at once, with SPI 0
    // The SPI is written straight into the record, and Find must go by the value it holds now, not
    // by the one at creation.
    zero->spi = 0x1111;
    CSecurityAssociation* second = table.Create(agent);
    second->spi = 0x2222;
    CSecurityAssociation* other = table.Create(sameChain);
    other->spi = 0x2222;
    CSecurityAssociation* twin = table.Create(agent);
    twin->spi = 0x2222;
    EXPECT_EQ(table.Find(agent, 0x1111), zero);
    EXPECT_EQ(table.Find(agent, 0x2222), second);
    EXPECT_EQ(table.Find(sameChain, 0x2222), other);
    EXPECT_EQ(table.Find(Address(11, 1, 0, 1), 0x1111), nullptr);
    table.Delete(second);
    // The twin was hidden behind the earlier equal record and comes to light once that one is
    // deleted.
    EXPECT_EQ(table.Find(agent, 0x2222), twin);
    EXPECT_EQ(table.Find(sameChain, 0x2222), other);
}

TEST_F(AssociationTest, ARecordExpiresByItsTimerAndDeletingOneCancelsIt) {
    const uint32_t agent = Address(192, 168, 0, 9);
    CSecurityAssociation* lasting = table.Create(agent);
    lasting->spi = 1;
    lasting->lifetime = 30;
    ASSERT_TRUE(table.StartExpiry(lasting, 30));
    CSecurityAssociation* deleted = table.Create(agent);
    deleted->spi = 2;
    ASSERT_TRUE(table.StartExpiry(deleted, 10));
    // Copied beforehand, because the record may not be read after Delete.
    const TimerHandle deletedTimer = deleted->expiryTimer;
    table.Delete(deleted);
    EXPECT_FALSE(timers.IsPending(deletedTimer));
    EXPECT_EQ(lasting->RemainingSeconds(UtcTime::Now()), 30u);
    w32::AdvanceClock(29'999);
    timers.RunDue();
    EXPECT_EQ(table.Find(agent, 1), lasting);
    // One millisecond is left, and it counts as a whole second: the remainder is rounded up.
    EXPECT_EQ(lasting->RemainingSeconds(UtcTime::Now()), 1u);
    w32::AdvanceClock(1);
    timers.RunDue();
    EXPECT_EQ(table.Find(agent, 1), nullptr);
    EXPECT_FALSE(timers.TimeToNext().has_value());
}

TEST_F(AssociationTest, DeletingAllLeavesNoTimerBehind) {
    // The repeated 1 puts two records under one address, so deleting everything has to go beyond
    // the first match.
    for (uint8_t first : {1, 1, 200}) {
        CSecurityAssociation* record = table.Create(Address(first, 0, 0, 1));
        ASSERT_TRUE(table.StartExpiry(record, 60));
    }
    table.DeleteAll();
    EXPECT_FALSE(timers.TimeToNext().has_value());
    EXPECT_EQ(table.Find(Address(1, 0, 0, 1), 0), nullptr);
}

// Takes the place of the random source so that the SPI is known. Zero reports success, and length
// must not exceed the four bytes held here.
int FixedSpi(uint8_t* buffer, uint16_t length) {
    const uint8_t spi[4] = {0xC0, 0xFF, 0xEE, 0x01};
    std::memcpy(buffer, spi, length);
    return 0;
}

TEST_F(AssociationTest, AVerifiedChallengeMakesAnAssociationThatLivesWhatIsLeftOfTheKey) {
    ThreeTriplets t;
    const UtcTime simRunStart = UtcTime::Now();
    w32::AdvanceClock(2'500);  // the SIM took 2.5 s: 2 whole seconds are taken off
    const Md5Digest macRand = *ExpectedMacRand(t.sim, t.nonce, 3600);
    const uint32_t agent = Address(10, 0, 0, 254);
    const ChallengeInputs inputs{t.sim, t.nonce,    3600, macRand.data(), "001010123456789",
                                 agent, simRunStart};
    const ChallengeVerdict verdict = VerifyChallengeAndCreateAssociation(inputs, table, FixedSpi);
    ASSERT_TRUE(verdict.verified);
    ASSERT_NE(verdict.association, nullptr);
    uint32_t spi;
    // Compared as the same four bytes in memory, so the check does not depend on the host's byte
    // order.
    std::memcpy(&spi, "\xC0\xFF\xEE\x01", 4);
    EXPECT_EQ(verdict.association->spi, spi);
    EXPECT_EQ(table.Find(agent, spi), verdict.association);
    EXPECT_EQ(HexOf(verdict.association->Key()),
              HexOf(*AssociationKey(t.sim, PackImsi("001010123456789"), t.nonce)));
    // 3600 less the 2 whole seconds gives 3598; the half second is dropped in the key's favour.
    // The timer starts now and runs for the same 3598.
    EXPECT_EQ(verdict.association->lifetime, 3598u);
    ASSERT_TRUE(timers.TimeToNext().has_value());
    EXPECT_EQ(timers.TimeToNext()->seconds, 3598);
    w32::AdvanceClock(3'598'000);
    timers.RunDue();
    EXPECT_EQ(table.Find(agent, spi), nullptr);
}

TEST_F(AssociationTest, AChallengeThatDoesNotVerifyMakesNothing) {
    ThreeTriplets t;
    Md5Digest macRand = *ExpectedMacRand(t.sim, t.nonce, 3600);
    // A single bit in the last byte, which a comparison that stopped early would miss.
    macRand[15] ^= 1;
    const uint32_t agent = Address(10, 0, 0, 254);
    const ChallengeInputs inputs{t.sim, t.nonce,       3600, macRand.data(), "001010123456789",
                                 agent, UtcTime::Now()};
    const ChallengeVerdict verdict = VerifyChallengeAndCreateAssociation(inputs, table, FixedSpi);
    EXPECT_FALSE(verdict.verified);
    EXPECT_EQ(verdict.association, nullptr);
    // A new record is in the table with SPI 0 at once, so this lookup would find one that was
    // created and left behind.
    EXPECT_EQ(table.Find(agent, 0), nullptr);
    EXPECT_FALSE(timers.TimeToNext().has_value());
}

TEST_F(AssociationTest, TheAuthenticatorIsComparedWhole) {
    CSecurityAssociation* record = table.Create(Address(10, 0, 0, 1));
    std::memset(record->key, 0x5A, 16);
    record->keyLength = 16;
    const Bytes covered = TextBytes("the message up to and including the SPI");
    Md5Digest mac = *Authenticator(*record, covered);
    EXPECT_EQ(mac, DefinedHmac(Repeated(0x5A, 16), covered));
    EXPECT_TRUE(AuthenticatorMatches(*record, covered, mac.data()));
    // The first and the last byte are the ones a comparison with a wrong start or length would
    // leave out.
    for (size_t i : {size_t{0}, size_t{15}}) {
        Md5Digest wrong = mac;
        wrong[i] ^= 0x80;
        EXPECT_FALSE(AuthenticatorMatches(*record, covered, wrong.data()));
    }
}

}  // namespace
