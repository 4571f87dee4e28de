/*
 * Checks the ISO card through command units in hex text and the status words they bring back. Each
 * test builds a card from a few lines of settings and sends it a table of steps in order, where
 * the selected file, the PIN state and the counters left by one step decide the answer to the
 * next. Reads that return data are compared outside the tables, and what was written is also
 * looked up in the card's description.
 */
#include <gtest/gtest.h>

#include "emulator/sim/card_file.h"
#include "emulator/sim/iso_card.h"
#include "tests/sim/card_units.h"

namespace emulator::sim {
namespace {

using test::send;
using test::statusOf;

// The settings follow a fixed start that gives each card block 1 with five bytes. A card has a PIN
// only if the settings name one.
std::unique_ptr<SmartCard> isoCard(const std::string& settings) {
    std::string error;
    auto description = parseCardFile("kind iso\nblock 1 4E 01 04 01 54\n" + settings, error);
    EXPECT_TRUE(description) << error;
    return makeCard(description.value_or(CardDescription{}));
}

// This card's codes are filled up with 00, where the GSM SIM's use FF.
const char* const kVerify1234 = "00 20 00 01 08 31 32 33 34 00 00 00 00";
const char* const kVerify9999 = "00 20 00 01 08 39 39 39 39 00 00 00 00";

struct Step {
    const char* unit;
    const char* status;
};

// A wrong status does not stop the table, so one wrong step can make later ones fail as well; the
// first failure reported is the one to look at.
void run(SmartCard& card, std::initializer_list<Step> steps) {
    for (const auto& s : steps)
        EXPECT_EQ(statusOf(card, s.unit), s.status) << s.unit;
}

TEST(IsoCardTest, ClassesAndSelection) {
    auto card = isoCard("pin 1234\npuk 87654321\n");
    // P1 chooses how SELECT searches: 01 a directory and 02 a file below the current directory, 03
    // the parent. So 07 01 is not found from the root but is found after 07 00. Class C0 is served
    // like 00.
    run(*card, {
                   {"A0 A4 00 00 02 7F 20", "6E 00"},  // not a GSM SIM
                   {"00 A4 00 00 02 3F 00", "90 00"},
                   {"00 A4 02 00 02 07 01", "6A 82"},  // a block lies under 0700
                   {"00 A4 01 00 02 07 00", "90 00"},
                   {"00 A4 02 00 02 07 01", "90 00"},
                   {"00 A4 02 00 02 07 04", "90 00"},
                   {"00 A4 02 00 02 07 05", "6A 82"},  // four blocks only
                   {"00 A4 03 00 02 3F 00", "90 00"},
                   {"00 A4 07 00 02 3F 00", "6A 86"},
                   {"00 A4 00 00 01 3F", "67 00"},
                   {"C0 A4 00 00 02 3F 00", "90 00"},
                   {"00 99 00 00 00", "6D 00"},
               });
    auto refusing = isoCard("refuse-class-00 yes\n");
    // The setting turns away class 00 only; the same SELECT with class C0 still works.
    run(*refusing, {{"00 A4 00 00 02 3F 00", "6E 00"}, {"C0 A4 00 00 02 3F 00", "90 00"}});
}

TEST(IsoCardTest, BlocksAreReadAndWrittenOnceThePinWasGiven) {
    auto card = isoCard("pin 1234\n");
    // The order shows which check comes first: without a file the read answers 69 86, with a file
    // but no PIN 69 82, and only then is data given.
    run(*card, {{"00 A4 01 00 02 07 00", "90 00"},
                {"00 B0 00 00 05", "69 86"},  // no file selected
                {"00 A4 02 00 02 07 01", "90 00"},
                {"00 B0 00 00 05", "69 82"},
                {kVerify1234, "90 00"}});
    EXPECT_EQ(send(*card, "00 B0 00 00 05"), "4E 01 04 01 54 90 00");
    // 0x82 asks for 130 bytes; with the status that is 132, at three characters each less the last
    // space.
    EXPECT_EQ(send(*card, "00 B0 00 00 82").size(), 132u * 3 - 1);
    // The block has 255 bytes: the 125 from offset 130 reach exactly to its end.
    EXPECT_EQ(send(*card, "00 B0 00 82 7D").size(), 127u * 3 - 1);
    // From offset 130 only 125 bytes are left, hence 6C 7D; offset 255 is already outside. The
    // write at 0xFE would need bytes 254 and 255, one too many, and the last write carries fewer
    // bytes than its length says.
    run(*card, {{"00 B0 00 82 82", "6C 7D"},  // past the end: the length there is
                {"00 B0 00 FF 01", "6B 00"},
                {"00 B0 80 00 01", "6A 81"},
                {"00 D6 00 04 02 AA BB", "90 00"},
                {"00 D6 00 FE 02 AA BB", "6A 84"},
                {"00 D6 00 04 03 AA BB", "67 00"}});
    // Byte 3 keeps its 01 from the card file and bytes 4 and 5 hold the write, so the refused
    // writes changed nothing here.
    EXPECT_EQ(send(*card, "00 B0 00 03 03"), "01 AA BB 90 00");
    EXPECT_TRUE(card->takeChanged());
    EXPECT_EQ(card->description().blocks[0][5], 0xBB);
}

TEST(IsoCardTest, ThePinCountsDownAndIsUnblocked) {
    auto card = isoCard("pin 1234\npuk 87654321 10 10\n");
    // The third false PIN still answers with a count, 63 C0, and the block shows from the next
    // try. The unblocking code has its own counter, from CA to C9 after a false one and back to CA
    // after the right one. That sets the PIN to 5678, so 1234 costs a try until the change
    // restores it.
    run(*card, {
                   {"00 20 00 01 00", "63 C3"},  // the tries left
                   {"00 20 00 01", "63 C3"},     // the same, sent as four bytes
                   {kVerify9999, "63 C2"},
                   {kVerify1234, "90 00"},
                   {"00 20 00 01 00", "63 C3"},  // asked again once given
                   {kVerify9999, "63 C2"},
                   {kVerify9999, "63 C1"},
                   {kVerify9999, "63 C0"},
                   {kVerify1234, "69 83"},
                   {"00 2C 00 01 00", "63 CA"},
                   {"00 2C 00 01 10 31 31 31 31 31 31 31 31 35 36 37 38 00 00 00 00", "63 C9"},
                   {"00 2C 00 01 10 38 37 36 35 34 33 32 31 35 36 37 38 00 00 00 00", "90 00"},
                   {"00 2C 00 01 00", "63 CA"},
                   {"00 20 00 01 00", "63 C3"},
                   {kVerify1234, "63 C2"},
                   {"00 24 00 01 10 35 36 37 38 00 00 00 00 31 32 33 34 00 00 00 00", "90 00"},
                   {kVerify1234, "90 00"},
                   {"00 28 00 01 08 31 32 33 34 00 00 00 00", "90 00"},  // enabled already
                   {"00 20 00 02 00", "6A 86"},
               });
}

TEST(IsoCardTest, ACardWithoutPinAnswers6A88AndLetsBlocksBeRead) {
    auto card = isoCard("");
    // Without a PIN in the settings there is no code to check or count, so asking, presenting and
    // unblocking all answer 6A 88.
    run(*card, {{"00 20 00 01 00", "6A 88"},
                {kVerify1234, "6A 88"},
                {"00 2C 00 01 00", "6A 88"},
                {"00 A4 01 00 02 07 00", "90 00"},
                {"00 A4 02 00 02 07 01", "90 00"}});
    // The same read answers 69 82 on a card whose PIN has not been given; here there is no PIN to
    // wait for.
    EXPECT_EQ(send(*card, "00 B0 00 00 01"), "4E 90 00");
}

}  // namespace
}  // namespace emulator::sim
