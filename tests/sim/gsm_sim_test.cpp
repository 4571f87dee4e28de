/*
 * Checks a GSM SIM, built from card file text, by sending it commands as hex text and comparing
 * its answers, and checks the authentication algorithms on their own. The fixture makes a new card
 * for each test, while within a test the selected file, the PIN state and the counters carry over
 * from one command to the next, so the order of the commands matters. A directory or algorithm
 * result takes two steps: the command answers 9F with a length, then GET RESPONSE fetches that
 * many bytes.
 */
#include <gtest/gtest.h>

#include "emulator/sim/card_file.h"
#include "emulator/sim/gsm_algorithm.h"
#include "emulator/sim/gsm_sim.h"
#include "tests/sim/card_units.h"

namespace emulator::sim {
namespace {

using test::hexOf;
using test::send;
using test::statusOf;
using test::unhex;

// The tests below repeat values from this text by hand, such as the Ki, the coded IMSI and the
// first bytes of message 1, so a change here must be made there too. No counters are given, and
// the tests expect full ones.
constexpr const char* kCardFile = R"(kind gsm
imsi 001010123456789
ki 465B5CE8B199B49FAA5F0A2EE238A6BC
pin 1234
puk 12345678
sms-records 10
sms 1 03 07 91 44 77 58 10 06 50
contact 1 123456789 Anna
)";

// The PIN goes as ASCII digits, 31 to 34 for 1234, filled up to eight bytes with FF.
const char* const kVerify1234 = "A0 20 00 01 08 31 32 33 34 FF FF FF FF";
const char* const kVerify9999 = "A0 20 00 01 08 39 39 39 39 FF FF FF FF";

// Text that does not parse is recorded as a test failure, and an empty description is returned so
// that the caller can go on. ASSERT_TRUE cannot be used here, as it returns without a value.
CardDescription described(const std::string& text) {
    std::string error;
    auto card = parseCardFile(text, error);
    EXPECT_TRUE(card) << error;
    return card.value_or(CardDescription{});
}

class GsmSimTest : public ::testing::Test {
  protected:
    std::unique_ptr<SmartCard> card = makeCard(described(kCardFile));

    // The GSM directory record after selecting a directory.
    Bytes directory(const char* id) {
        EXPECT_EQ(send(*card, std::string("A0 A4 00 00 02 ") + id), "9F 16");
        // 0x16 asks for 22 bytes; with the two status bytes the answer has 24. Tests index into
        // it, so byte 18 here is byte 18 of the record.
        const Bytes r = card->transmit(unhex("A0 C0 00 00 16"));
        EXPECT_EQ(r.size(), 24u);
        return r;
    }
};

// Published COMP128v1 vectors: the card's algorithm is the library of the field.
TEST(GsmAlgorithmTest, Comp128v1AgreesWithPublishedVectors) {
    // The Kc values all end in ten zero bits, which is how COMP128v1 gives its key.
    const struct {
        const char* ki;
        const char* rand;
        const char* sres;
        const char* kc;
    } vectors[] = {
        {"112233445566778899AABBCCDDEEFF00", "2233445566778899AABBCCDDEEFF0011", "3C 0D CF BD",
         "F8 4A 72 DC 31 2F 60 00"},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", "2E B9 F5 82",
         "59 A9 CF 45 91 1C 34 00"},
        {"00112233445566778899AABBCCDDEEFF", "00112233445566778899AABBCCDDEEFF", "04 A6 6B A8",
         "F8 7E B8 22 2C EA 34 00"},
    };
    for (const auto& v : vectors) {
        std::array<uint8_t, 16> ki, rand;
        const Bytes k = unhex(v.ki), r = unhex(v.rand);
        // The algorithm takes arrays of exactly 16 bytes, so each Ki and RAND text must have 32
        // hex digits: fewer would leave the end of the array unset, more would write past it.
        std::copy(k.begin(), k.end(), ki.begin());
        std::copy(r.begin(), r.end(), rand.begin());
        const GsmTriplet t = runGsmAlgorithm(GsmAlgorithm::Comp128v1, ki, rand);
        EXPECT_EQ(hexOf(t.sres), v.sres) << v.ki;
        EXPECT_EQ(hexOf(t.kc), v.kc) << v.ki;
    }
}

TEST(GsmAlgorithmTest, EachAlgorithmOfTheSettingGivesItsOwnAnswer) {
    std::array<uint8_t, 16> ki{}, rand{};
    // Ki runs from 00 to 0F and RAND from F0 down to E1. No fixed answers are needed, as only the
    // differences between the algorithms are compared.
    for (size_t i = 0; i < 16; ++i) {
        ki[i] = static_cast<uint8_t>(i);
        rand[i] = static_cast<uint8_t>(0xF0 - i);
    }
    const GsmTriplet v1 = runGsmAlgorithm(GsmAlgorithm::Comp128v1, ki, rand);
    const GsmTriplet v2 = runGsmAlgorithm(GsmAlgorithm::Comp128v2, ki, rand);
    const GsmTriplet v3 = runGsmAlgorithm(GsmAlgorithm::Comp128v3, ki, rand);
    const GsmTriplet x = runGsmAlgorithm(GsmAlgorithm::Xor, ki, rand);
    EXPECT_NE(v1.sres, v2.sres);
    EXPECT_EQ(v2.sres, v3.sres);  // v3 differs from v2 only in Kc's last bits
    EXPECT_NE(v2.kc, v3.kc);
    EXPECT_NE(x.sres, v1.sres);
}

TEST_F(GsmSimTest, RunGsmAlgorithmAnswersSresAndKcAfterThePin) {
    const char* const run = "A0 88 00 00 10 23 55 3C BE 96 37 A8 9D 21 8A E6 4D AE 47 BF 35";
    EXPECT_EQ(send(*card, "A0 A4 00 00 02 7F 20"), "9F 16");
    // The directory is right but the PIN has not been given, so the same command that succeeds
    // below is refused with 98 04.
    EXPECT_EQ(send(*card, run), "98 04");
    EXPECT_EQ(send(*card, kVerify1234), "90 00");
    // 0C is 12 bytes waiting: 4 of SRES, then 8 of Kc.
    EXPECT_EQ(send(*card, run), "9F 0C");
    std::array<uint8_t, 16> ki, rand;
    const Bytes k = unhex("465B5CE8B199B49FAA5F0A2EE238A6BC");
    const Bytes r = unhex("23553CBE9637A89D218AE64DAE47BF35");
    std::copy(k.begin(), k.end(), ki.begin());
    std::copy(r.begin(), r.end(), rand.begin());
    // The expected answer is computed with the library itself, so this checks that the card passes
    // on its Ki and the command's RAND and joins the results in order. The published vectors check
    // the algorithm.
    const GsmTriplet t = runGsmAlgorithm(GsmAlgorithm::Comp128v1, ki, rand);
    EXPECT_EQ(send(*card, "A0 C0 00 00 0C"), hexOf(t.sres) + " " + hexOf(t.kc) + " 90 00");
    // Outside DF_GSM the algorithm does not run.
    EXPECT_EQ(send(*card, "A0 A4 00 00 02 7F 10"), "9F 16");
    // The PIN is still given, so this refusal comes from the directory alone.
    EXPECT_EQ(send(*card, run), "94 08");
}

TEST_F(GsmSimTest, DirectoryRecordsCarryTheCodesAndTheirCounters) {
    for (const char* df : {"7F 20", "7F 21"}) {
        SCOPED_TRACE(df);
        // Both directory ids are selected from a freshly reset card, so the second does not depend
        // on the first being current.
        card->reset();
        const Bytes r = directory(df);
        EXPECT_EQ(r[6], 0x02);       // a DF
        EXPECT_EQ(r[13] & 0x80, 0);  // CHV1 enabled
        EXPECT_EQ(r[18], 0x83);      // CHV1 initialised, 3 tries
        EXPECT_EQ(r[19], 0x8A);      // UNBLOCK CHV1 initialised, 10 tries
        EXPECT_EQ(r[20], 0x00);      // no CHV2
        EXPECT_EQ(r[15], 1);         // EF_IMSI
        EXPECT_EQ(hexOf(std::span(r).last(2)), "90 00");
    }
    EXPECT_EQ(send(*card, kVerify9999), "98 04");
    // The counter belongs to the card and not to one directory: a false code given under DF_GSM
    // shows in the root's record too, 83 becoming 82.
    EXPECT_EQ(directory("3F 00")[18], 0x82);
    EXPECT_EQ(send(*card, "A0 26 00 01 08 31 32 33 34 FF FF FF FF"), "90 00");
    EXPECT_EQ(directory("7F 20")[13] & 0x80, 0x80);  // CHV1 disabled
    // Disabling needed the right PIN, and that presentation refilled the counter from 2 to 3.
    EXPECT_EQ(directory("7F 20")[18], 0x83);
}

TEST_F(GsmSimTest, SelectionFollowsTheTreeOfTheCard) {
    // One card goes through all the rows, so each answer depends on the directory the rows before
    // have left. A refused SELECT keeps the current one: after 6F 07 fails under 7F 10, the
    // sibling 7F 20 can still be selected. In 67 02 the second byte is the length the command
    // should have had, while 67 00 names none.
    const struct {
        const char* unit;
        const char* status;
    } steps[] = {
        {"A0 A4 00 00 02 6F 07", "94 04"},  // EF_IMSI is not a child of the MF
        {"A0 A4 00 00 02 7F 10", "9F 16"},
        {"A0 A4 00 00 02 6F 3C", "9F 0F"},
        {"A0 A4 00 00 02 6F 07", "94 04"},  // nor of DF_TELECOM
        {"A0 A4 00 00 02 7F 20", "9F 16"},  // a sibling directory
        {"A0 A4 00 00 02 6F 07", "9F 0F"},
        {"A0 A4 00 00 02 3F 00", "9F 16"},
        {"A0 A4 00 00 02 12 34", "94 04"},
        {"A0 A4 00 00 01 3F", "67 02"},
        {"A0 A4 00 00 02 3F", "67 00"},  // fewer data bytes than P3
        {"A0 A4 04 00 02 3F 00", "6B 00"},
        {"00 A4 00 00 02 3F 00", "6E 00"},
        {"A0 12 00 00 00", "6D 00"},
        {"A0 C0 00 00 0F", "6F 00"},  // nothing to fetch after a refusal
        {"A0 A4", "67 00"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(statusOf(*card, s.unit), s.status) << s.unit;
}

TEST_F(GsmSimTest, GetResponseGivesWhatIsWaitingOnceAndChecksItsLength) {
    EXPECT_EQ(send(*card, "A0 A4 00 00 02 7F 20"), "9F 16");
    // 0x17 is one byte more than the record has, and the answer 67 16 names the right length.
    EXPECT_EQ(send(*card, "A0 C0 00 00 17"), "67 16");
    // Selected anew, so that the next lines do not depend on whether the refused request left the
    // record in place.
    EXPECT_EQ(send(*card, "A0 A4 00 00 02 7F 20"), "9F 16");
    EXPECT_EQ(send(*card, "A0 C0 00 00 04").substr(0, 11), "00 00 02 00");
    // Four bytes were taken of 22, yet the rest is gone: one fetch uses up the whole answer.
    EXPECT_EQ(send(*card, "A0 C0 00 00 04"), "6F 00");
    // In the text each byte takes three characters, so bytes 4 and 5, the directory's id, start at
    // 4 * 3 = 12 and take five. STATUS returns the record directly, without GET RESPONSE.
    EXPECT_EQ(send(*card, "A0 F2 00 00 16").substr(12, 5), "7F 20");  // STATUS: the current DF
}

TEST_F(GsmSimTest, FilesAnswerUnderTheirAccessConditions) {
    // No file has been selected yet, and that is reported before any question of the PIN.
    EXPECT_EQ(send(*card, "A0 B0 00 00 09"), "94 00");
    send(*card, "A0 A4 00 00 02 7F 20");
    send(*card, "A0 A4 00 00 02 6F 07");
    EXPECT_EQ(send(*card, "A0 B0 00 00 09"), "98 04");
    EXPECT_EQ(send(*card, kVerify1234), "90 00");
    // The first byte, 08, is the length. The IMSI's digits follow with the halves of each byte
    // swapped: 09 holds the first digit 0 above a 9 that is not part of the number, then 10 reads
    // as 01, 32 as 23 and 98 as 89.
    EXPECT_EQ(send(*card, "A0 B0 00 00 09"), "08 09 10 10 10 32 54 76 98 90 00");
    // The file has 9 bytes, so from offset 8 only one is left and 67 01 says so. Offset 9 is the
    // end itself and answers 94 02.
    EXPECT_EQ(send(*card, "A0 B0 00 08 02"), "67 01");
    EXPECT_EQ(send(*card, "A0 B0 00 09 01"), "94 02");
    EXPECT_EQ(send(*card, "A0 B2 01 04 09"), "94 08");     // not a record file
    // The PIN has been given by now and still does not allow writing this file.
    EXPECT_EQ(send(*card, "A0 D6 00 00 01 00"), "98 04");  // administrative
}

TEST_F(GsmSimTest, RecordsAreReadAndWrittenInTheirFile) {
    send(*card, "A0 A4 00 00 02 7F 10");
    EXPECT_EQ(send(*card, "A0 A4 00 00 02 6F 3C"), "9F 0F");
    const Bytes record = card->transmit(unhex("A0 C0 00 00 0F"));
    // 10 * 176 = 1760, which is 06 E0; the single record's length, 176, is the B0 in byte 14.
    EXPECT_EQ(hexOf(std::span(record).subspan(2, 2)), "06 E0");  // 10 records of 176 bytes
    EXPECT_EQ(record[13], 0x01);                                 // linear fixed
    EXPECT_EQ(record[14], 0xB0);
    EXPECT_EQ(send(*card, "A0 B2 01 04 B0"), "98 04");
    send(*card, kVerify1234);
    const Bytes first = card->transmit(unhex("A0 B2 01 04 B0"));
    ASSERT_EQ(first.size(), 178u);
    // The nine bytes from the card file, then FF as filling up to the record's length.
    EXPECT_EQ(hexOf(std::span(first).first(10)), "03 07 91 44 77 58 10 06 50 FF");
    EXPECT_EQ(send(*card, "A0 B2 00 04 B0").size(), first.size() * 3 - 1);  // the current one
    // 0B is record 11 of 10.
    EXPECT_EQ(send(*card, "A0 B2 0B 04 B0"), "94 02");
    EXPECT_EQ(send(*card, "A0 B2 01 04 B1"), "67 B0");
    // Writes record 3 by its number: 01, then 175 bytes of 5A. This also makes record 3 the
    // current one, on which the reads below depend.
    std::string update = "A0 DC 03 04 B0";
    for (int i = 0; i < 176; ++i)
        update += i == 0 ? " 01" : " 5A";
    EXPECT_EQ(send(*card, update), "90 00");
    EXPECT_TRUE(card->takeChanged());
    // Records count from 1 on the card and from 0 in the description, so record 3 is sms[2].
    EXPECT_EQ(card->description().sms[2][0], 0x01);
    EXPECT_EQ(card->description().sms[2][175], 0x5A);
    EXPECT_EQ(send(*card, "A0 B2 00 04 B0").substr(0, 5), "01 5A");  // the current record
    // P1 00 with mode 03 steps back and moves the current record each time: from 3 to the empty
    // record 2, then to record 1. Mode 02 then steps forward to 2 again.
    EXPECT_EQ(send(*card, "A0 B2 00 03 B0").substr(0, 5), "00 FF");  // the previous ones
    EXPECT_EQ(send(*card, "A0 B2 00 03 B0").substr(0, 5), "03 07");
    EXPECT_EQ(send(*card, "A0 B2 00 02 B0").substr(0, 5), "00 FF");  // the next one

    EXPECT_EQ(send(*card, "A0 A4 00 00 02 6F 3A"), "9F 0F");
    // Byte 14 starts at character 14 * 3 = 42. It gives a record length of 1C, or 28 bytes, the
    // length the next read must ask for.
    EXPECT_EQ(send(*card, "A0 C0 00 00 0F").substr(42, 2), "1C");
    EXPECT_EQ(send(*card, "A0 B2 01 04 1C").substr(0, 11), "41 6E 6E 61");
}

TEST_F(GsmSimTest, FalseCodesCountDownBlockAndTheUnblockingCodeSetsANewPin) {
    // The rows build on each other. Three false PINs block it; one false unblocking code costs a
    // try of its own counter; the right one sets 5678, so the old 1234 now counts as false. The
    // change then brings 1234 back for the rows after it.
    const struct {
        const char* unit;
        const char* status;
    } steps[] = {
        {kVerify9999, "98 04"},
        {kVerify9999, "98 04"},
        {kVerify9999, "98 40"},
        {kVerify1234, "98 40"},  // blocked: even the right PIN is refused
        {"A0 2C 00 00 10 31 31 31 31 31 31 31 31 35 36 37 38 FF FF FF FF", "98 04"},
        {"A0 2C 00 00 10 31 32 33 34 35 36 37 38 35 36 37 38 FF FF FF FF", "90 00"},
        {kVerify1234, "98 04"},
        {"A0 20 00 01 08 35 36 37 38 FF FF FF FF", "90 00"},
        {"A0 24 00 01 10 35 36 37 38 FF FF FF FF 31 32 33 34 FF FF FF FF", "90 00"},
        {kVerify1234, "90 00"},
        {"A0 28 00 01 08 31 32 33 34 FF FF FF FF", "98 08"},  // enabled already
        {"A0 20 00 02 08 31 32 33 34 FF FF FF FF", "98 02"},  // no CHV2
        {"A0 20 00 01 04 31 32 33 34", "67 08"},
    };
    for (const auto& s : steps)
        EXPECT_EQ(statusOf(*card, s.unit), s.status) << s.unit;
    // The false unblocking code above had taken the count from 10 to 9.
    EXPECT_EQ(directory("7F 20")[19], 0x8A);  // the unblocking code's counter is full again
}

TEST_F(GsmSimTest, AResetForgetsThePinGiven) {
    send(*card, kVerify1234);
    card->reset();
    // The selection is made again after the reset, so that the read is refused for want of the PIN
    // and not for want of a file.
    send(*card, "A0 A4 00 00 02 7F 20");
    send(*card, "A0 A4 00 00 02 6F 07");
    EXPECT_EQ(send(*card, "A0 B0 00 00 09"), "98 04");
    // 3B as the first byte announces the direct convention for the bits of the bytes that follow.
    EXPECT_EQ(hexOf(card->answerToReset()).substr(0, 2), "3B");
}

}  // namespace
}  // namespace emulator::sim
