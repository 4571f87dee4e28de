/*
 * Checks the text form of a card: reading it into a description, writing it back, and the messages
 * for text that is refused. A description is formatted and parsed again to show that nothing is
 * lost on the way. One test goes further and makes a working card from a file, changes it through
 * command units, saves it and makes a second card from the saved file. Records are compared as
 * hexadecimal text, and their numbers in the file start at 1 where the vectors start at 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "emulator/sim/card_file.h"
#include "tests/sim/card_units.h"

namespace emulator::sim {
namespace {

using test::hexOf;
using test::send;

// A function that returns a value cannot use ASSERT, so a failure is only noted here with the
// parser's message. Callers have to check the result before they use it.
std::optional<CardDescription> parsed(const std::string& text) {
    std::string error;
    auto card = parseCardFile(text, error);
    EXPECT_TRUE(card) << error;
    return card;
}

TEST(CardFileTest, AGsmCardReadsAsWritten) {
    const auto card = parsed(R"(# a SIM
kind gsm
atr 3B 02 14 50
imsi 26201123456789
ki 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF
algorithm comp128v3
pin 0000 2      # two tries left
puk 11112222 10 10
pin2 4321
pin-enabled no
sms-records 3
sms 2 01 07 91
contact-length 30
contact 2 +4917012345 Bob Smith
)");
    ASSERT_TRUE(card);
    EXPECT_EQ(hexOf(card->atr), "3B 02 14 50");
    EXPECT_EQ(card->imsi, "26201123456789");
    EXPECT_EQ(card->ki[15], 0xFF);
    EXPECT_EQ(card->algorithm, GsmAlgorithm::Comp128v3);
    // The digits are stored as ASCII and filled with FF to eight bytes. The line gave two tries
    // left and no maximum, which then becomes 3.
    EXPECT_EQ(hexOf(card->pin->value), "30 30 30 30 FF FF FF FF");
    EXPECT_EQ(card->pin->triesLeft, 2);
    EXPECT_EQ(card->pin->maxTries, 3);
    EXPECT_EQ(card->puk->triesLeft, 10);
    EXPECT_TRUE(card->pin2);
    EXPECT_FALSE(card->puk2);
    EXPECT_FALSE(card->pinEnabled);
    ASSERT_EQ(card->sms.size(), 3u);
    // "sms 2" is index 1. The bytes given are followed by FF, while a record without a line starts
    // with status 00.
    EXPECT_EQ(hexOf(std::span(card->sms[1]).first(4)), "01 07 91 FF");
    EXPECT_EQ(hexOf(std::span(card->sms[0]).first(2)), "00 FF");
    ASSERT_EQ(card->contacts.size(), 10u);
    EXPECT_EQ(card->contacts[1].size(), 30u);
    // The last 14 bytes of a record hold the number, so with length 30 it starts at 16. 06 counts
    // the type byte and five digit bytes, 91 stands for the plus sign, and each pair of digits is
    // swapped: 49 becomes 94.
    EXPECT_EQ(hexOf(std::span(card->contacts[1]).subspan(16, 8)), "06 91 94 71 10 32 54 FF");

    // Formatted and read again, it is the same card.
    const auto again = parsed(formatCardFile(*card));
    ASSERT_TRUE(again);
    EXPECT_EQ(formatCardFile(*again), formatCardFile(*card));
    EXPECT_EQ(again->contacts, card->contacts);
    EXPECT_EQ(again->sms, card->sms);
    EXPECT_NE(formatCardFile(*card).find("contact 2 +4917012345 Bob Smith"), std::string::npos);
}

// The example of an EF_ADN record of 28 bytes: Anna, 123456789.
TEST(CardFileTest, ContactsAreTheRecordsOfTheirFile) {
    // 28 less 14 leaves 14 bytes for the name: four letters and ten FF. Nine digits leave half a
    // byte over, which F fills, giving F9.
    EXPECT_EQ(hexOf(contactRecord(28, "Anna", "123456789").value()),
              "41 6E 6E 61 FF FF FF FF FF FF FF FF FF FF 06 81 21 43 65 87 F9 FF FF FF FF FF FF "
              "FF");
    const auto card = parsed("kind gsm\npin 1234\ncontact-raw 3 41 FF FF\n");
    ASSERT_TRUE(card);
    // A record that is not a name and a number is kept as its bytes.
    EXPECT_NE(formatCardFile(*card).find("contact-raw 3 41"), std::string::npos);
}

TEST(CardFileTest, AnIsoCardReadsAsWritten) {
    const auto card = parsed(
        "kind iso\nrefuse-class-00 yes\nblock-count 2\nblock-size 300\n"
        "block 1 4E 01 02 01 54\n");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->refuseClass00);
    EXPECT_FALSE(card->pin);
    ASSERT_EQ(card->blocks.size(), 2u);
    EXPECT_EQ(card->blocks[0].size(), 300u);
    // The rest of a block is filled with 00, not with FF as in an SMS record.
    EXPECT_EQ(hexOf(std::span(card->blocks[0]).first(6)), "4E 01 02 01 54 00");
    const auto again = parsed(formatCardFile(*card));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->blocks, card->blocks);
}

// The messages are compared whole, so their wording is part of what is tested, including whether a
// line number stands in front.
TEST(CardFileTest, LinesNotUnderstoodAreNamed) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"kind gsm\ncolour blue\npin 1\n", "line 2: unknown key \"colour\""},
        {"kind phone\n", "line 1: a bad value for \"kind\""},
        {"ki 0011\npin 1\n", "line 1: a bad value for \"ki\""},
        {"imsi 12ab56789\npin 1\n", "line 1: a bad value for \"imsi\""},
        {"pin 123456789\n", "a bad value for \"pin\""},
        {"pin 1234 4\n", "a bad value for \"pin\""},  // more tries left than there are
        {"kind gsm\n", "a GSM SIM needs its pin"},
        {"pin 1\nsms-records 2\nsms 3 01\n", "sms 3 lies outside the file"},
        {"pin 1\nsms 1 0G\n", "line 2: sms: hexadecimal bytes"},
        {"kind iso\nblock-size 100\n", "line 2: a bad value for \"block-size\""},
        {"pin 1\ncontact 1 12a Eve\n", "contact 1: a number of 1 to 20 digits"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseCardFile(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// What a card's user wrote is in its file once saved, and a new card made from the file
// carries on from there.
TEST(CardFileTest, ASavedCardKeepsItsState) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char folder[] = "/tmp/w36x-card-file-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/sim.card";
    { std::ofstream(path) << "kind gsm\npin 1234\nsms-records 4\n"; }
    std::string error;
    // The temporary stream above is destroyed at the end of its statement, so the text is in the
    // file before it is loaded.
    auto card = makeCard(*loadCardFile(path, error));
    // A wrong PIN takes one try, the right one restores all three, and the third unit changes 1234
    // to 5555.
    send(*card, "A0 20 00 01 08 39 39 39 39 FF FF FF FF");
    send(*card, "A0 20 00 01 08 31 32 33 34 FF FF FF FF");
    send(*card, "A0 24 00 01 10 31 32 33 34 FF FF FF FF 35 35 35 35 FF FF FF FF");
    send(*card, "A0 A4 00 00 02 7F 10");
    send(*card, "A0 A4 00 00 02 6F 3C");
    // Writes record 4, whose length B0 is 176: the status byte 01 and 175 bytes of 42 from the
    // loop.
    std::string update = "A0 DC 04 04 B0 01";
    for (int i = 1; i < 176; ++i)
        update += " 42";
    EXPECT_EQ(send(*card, update), "90 00");
    // Spends a try after the count was restored, so that the saved file has to carry a 2 and not
    // the default 3.
    EXPECT_EQ(send(*card, "A0 20 00 01 08 39 39 39 39 FF FF FF FF"), "98 04");
    ASSERT_TRUE(card->takeChanged());
    ASSERT_TRUE(saveCardFile(card->description(), path));

    auto restarted = makeCard(*loadCardFile(path, error));
    EXPECT_EQ(restarted->description().pin->triesLeft, 2);
    // 5555 is accepted, so the changed PIN was saved and not the one first written to the file.
    EXPECT_EQ(send(*restarted, "A0 20 00 01 08 35 35 35 35 FF FF FF FF"), "90 00");
    send(*restarted, "A0 A4 00 00 02 7F 10");
    send(*restarted, "A0 A4 00 00 02 6F 3C");
    EXPECT_EQ(send(*restarted, "A0 B2 04 04 B0").substr(0, 8), "01 42 42");
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(CardFileTest, AFileThatIsNotThereIsNamed) {
    std::string error;
    EXPECT_FALSE(loadCardFile("/nonexistent/w36x.card", error));
    EXPECT_EQ(error, "/nonexistent/w36x.card: cannot be read");
}

}  // namespace
}  // namespace emulator::sim
