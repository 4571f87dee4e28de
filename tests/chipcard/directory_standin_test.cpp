// The record directory on the emulated cards behind the PC/SC stand-in: the progress window
// read at every command, a card pulled at every point of a save, streams from the card that
// no writer makes, a SIM with more records than the directory uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "chipcard/block_commands.h"
#include "chipcard/directory.h"
#include "chipcard/session.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/kernel/last_error.h"
#include "tests/chipcard/directory_fixture.h"

namespace {

using test::DirectoryCard;
using test::ProgressSeen;
using Records = std::vector<std::pair<int, std::string>>;

const char* const kSimFile =
    "kind gsm\npin 1234\npuk 12345678\nsms-records 10\n"
    "sms 1 01 07 91 44 97 11 11 11 F1 04 0B\nsms 2 03 07 91 44\nsms 4 05 07 91 44\n";
const char* const kIsoFile = "kind iso\npin 1234\nblock-count 8\nblock 1 4E 01 08 01 54\n";

void givePin(const DirectoryCard& card) {
    const bool gsm = card.state().kind == emulator::sim::CardKind::Gsm;
    test::GivePin("1234", gsm ? 0xFF : 0x00);
}

// Records of the given sizes, ids from 1, filled from the seed.
void fill(SCI_DIR& d, const std::vector<int>& sizes, unsigned seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string data(sizes[i], '\0');
        for (char& c : data)
            c = char(random());
        ASSERT_EQ(d.AddFile(int(i + 1), data.data(), sizes[i]), SCI_DIR_OK);
    }
}

Records reversed(Records r) {
    std::reverse(r.begin(), r.end());
    return r;
}

// What Load finds: its result, the list, the last error.
struct Loaded {
    unsigned long result;
    Records records;
    uint32_t error;
};

Loaded openAndLoad(DirectoryCard& card) {
    givePin(card);
    SCI_DIR d;
    const unsigned long opened = d.Open();
    EXPECT_EQ(opened, SCI_DIR_OK);
    if (opened != SCI_DIR_OK)
        return {opened, {}, GetLastError()};
    SetLastError(0);
    const unsigned long result = d.Load();
    return {result, test::Records(d), GetLastError()};
}

TEST(DirectoryStandinTest, TheProgressWindowDuringOpenLoadAndSave) {
    DirectoryCard card(kSimFile);
    givePin(card);
    SCI_DIR d;
    ASSERT_EQ(d.Open(), SCI_DIR_OK);
    EXPECT_EQ(card.progress(), (std::vector<ProgressSeen>{{"Opening  smart card...", 30},
                                                          {"Opening  smart card...", 60}}));
    EXPECT_EQ(d.BlockCount, 10);
    EXPECT_EQ(d.Capacity, 10 * 155 - 1);
    EXPECT_EQ(CommG.SmartCardInUse, 1);

    fill(d, {150, 150, 100}, 1);  // 416 bytes: 3 blocks into records 3, 5 and 6
    card.forgetProgress();
    ASSERT_EQ(d.Save(), SCI_DIR_OK);
    // Before the records are chosen, while they are, after each block written, and while the
    // records after the last block are looked at for old blocks to release.
    EXPECT_EQ(card.progress(), (std::vector<ProgressSeen>{{"Writing data...", 20},
                                                          {"Writing data...", 30},
                                                          {"Writing data...", 40},
                                                          {"Writing data...", 56},
                                                          {"Writing data...", 95}}));
    card.forgetProgress();
    std::filesystem::create_directories(W36X_PICTURE_DIR);
    card.pictureAt(40, W36X_PICTURE_DIR "/directory_loading.png");
    ASSERT_EQ(d.Load(), SCI_DIR_OK);
    EXPECT_EQ(card.progress(),
              (std::vector<ProgressSeen>{
                  {"Reading data...", 10}, {"Reading data...", 40}, {"Reading data...", 70}}));
    EXPECT_EQ(d.Close(), SCI_DIR_OK);
    EXPECT_EQ(CommG.SmartCardInUse, 0);
}

TEST(DirectoryStandinTest, TheProgressWindowOnTheIsoCard) {
    DirectoryCard card(kIsoFile);
    givePin(card);
    SCI_DIR d;
    ASSERT_EQ(d.Open(), SCI_DIR_OK);
    EXPECT_EQ(card.progress(), (std::vector<ProgressSeen>{{"Opening  smart card...", 30},
                                                          {"Opening  smart card...", 50}}));
    fill(d, {300}, 2);  // L = 306: block 2 first, then block 1
    card.forgetProgress();
    ASSERT_EQ(d.Save(), SCI_DIR_OK);
    EXPECT_EQ(card.progress(),
              (std::vector<ProgressSeen>{{"Writing data...", 20},
                                         {"Writing data...", 20 + 55 * 80 / 307}}));
    card.forgetProgress();
    ASSERT_EQ(d.Load(), SCI_DIR_OK);
    EXPECT_EQ(card.progress(),
              (std::vector<ProgressSeen>{{"Reading data...", 10}, {"Reading data...", 50}}));
}

// A save cut short at every command leaves the old directory, the new one, or none: never
// one that loads as something else. The user's messages stay as they were, and the card
// takes the next save.
void pullAtEveryCommand(const char* cardFile, const std::vector<int>& before,
                        const std::vector<int>& after) {
    // Run 0 is not cut short and counts the save's commands; run n pulls after n - 1.
    size_t saveCommands = 0;
    for (size_t run = 0; run == 0 || run <= saveCommands; ++run) {
        const size_t pulled = run - 1;
        SCOPED_TRACE(testing::Message() << "card pulled after " << pulled << " commands");
        DirectoryCard card(cardFile);
        const auto messagesBefore = card.state().sms;
        Records old, saved;
        unsigned long result;
        {
            givePin(card);
            SCI_DIR d;
            ASSERT_EQ(d.Open(), SCI_DIR_OK);
            fill(d, before, 3);
            ASSERT_EQ(d.Save(), SCI_DIR_OK);
            old = reversed(test::Records(d));
            d.Clear();
            fill(d, after, 4);
            saved = reversed(test::Records(d));
            const size_t start = card.commands();
            if (run > 0)
                card.pullAfter(pulled);
            result = d.Save();
            if (run == 0)
                saveCommands = card.commands() - start;
        }
        card.putBack();
        const Loaded loaded = openAndLoad(card);
        // A card pulled while old blocks are released has the new directory already.
        if (result == SCI_DIR_OK) {
            EXPECT_EQ(loaded.result, SCI_DIR_OK);
            EXPECT_EQ(loaded.records, saved);
        } else if (loaded.result == SCI_DIR_OK) {
            EXPECT_TRUE(loaded.records == old || loaded.records == saved);
        } else {
            EXPECT_TRUE(loaded.error == SCERR_BAD_DIRECTORY || loaded.error == SCERR_NO_DIRECTORY)
                << std::hex << loaded.error;
        }
        for (size_t n = 0; n < messagesBefore.size(); ++n) {
            if (messagesBefore[n][0] != 0x00) {
                EXPECT_EQ(card.state().sms[n], messagesBefore[n]) << "record " << n + 1;
            }
        }
        givePin(card);
        SCI_DIR again;
        ASSERT_EQ(again.Open(), SCI_DIR_OK);
        fill(again, after, 4);
        EXPECT_EQ(again.Save(), SCI_DIR_OK);
        EXPECT_EQ(again.Load(), SCI_DIR_OK);
        EXPECT_EQ(test::Records(again), saved);
    }
    EXPECT_GT(saveCommands, 5u);
}

// Records of the same sizes before and after line up in the blocks, so blocks of both saves
// mixed would load as a directory, a wrong one.
TEST(DirectoryStandinTest, ASimPulledHalfWayThroughASave) {
    pullAtEveryCommand(kSimFile, {150, 150, 100}, {150, 150, 100});
    pullAtEveryCommand(kSimFile, {300}, {20});
}

TEST(DirectoryStandinTest, AnIsoCardPulledHalfWayThroughASave) {
    pullAtEveryCommand(kIsoFile, {200, 200, 200}, {200, 200, 200});
    pullAtEveryCommand(kIsoFile, {200}, {200});
}

// What a card may hold that no writer makes: refused with a code, never read past, never a
// loop without end.
TEST(DirectoryStandinTest, StreamsNoWriterMakes) {
    const std::string simBlock = "01 FF FF FF FF 11 F0 FF F5 FF FF FF FF FF FF FF ";
    struct Case {
        const char* what;
        std::string card;
        uint32_t error;
        size_t records;  // kept from before the fault
    } const cases[] = {
        {"ISO: a size of -5", "kind iso\nblock 1 4E 01 04 01 46 01 00 FB FF 54\n",
         SCERR_BAD_DIRECTORY, 0},
        {"ISO: a size past the stream",
         "kind iso\nblock 1 4E 01 04 01 46 01 00 01 00 41 46 02 00 FF 7F\n", SCERR_BAD_DIRECTORY,
         1},
        {"ISO: tag X", "kind iso\nblock 1 4E 01 04 01 58\n", SCERR_BAD_DIRECTORY, 0},
        {"ISO: more blocks announced than 8192 bytes need", "kind iso\nblock 1 4E C8 04 00\n",
         SCERR_NO_DIRECTORY, 0},
        {"ISO: no last block before 8192 bytes",
         [] {
             std::string f = "kind iso\nblock-count 40\n";
             for (int n = 1; n <= 40; ++n)
                 f += "block " + std::to_string(n) + " 4E 00 28 00\n";
             return f;
         }(),
         SCERR_NO_DIRECTORY, 0},
        {"SIM: more blocks announced than 8192 bytes need",
         "kind gsm\nsms 1 " + simBlock + "9F 4E C8 0A 00 54\n", SCERR_NO_DIRECTORY, 0},
        {"SIM: a first block announcing none",
         "kind gsm\nsms 1 " + simBlock + "05 4E 00 0A 01 54\n", SCERR_NO_DIRECTORY, 0},
        {"SIM: a block missing", "kind gsm\nsms 1 " + simBlock + "9F 4E 02 0A 00 54\n",
         SCERR_NO_DIRECTORY, 0},
        {"SIM: a size of -5", "kind gsm\nsms 2 " + simBlock + "09 4E 01 0A 01 46 01 00 FB FF 54\n",
         SCERR_BAD_DIRECTORY, 0},
        {"SIM: tag X", "kind gsm\nsms 1 " + simBlock + "05 4E 01 0A 01 58\n", SCERR_BAD_DIRECTORY,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DirectoryCard card(std::string(c.card) + "pin 1234\n");
        const Loaded loaded = openAndLoad(card);
        EXPECT_EQ(loaded.result, SCI_DIR_FAILED);
        EXPECT_EQ(loaded.error, c.error) << std::hex << loaded.error;
        EXPECT_EQ(loaded.records.size(), c.records);
    }
}

// The directory uses the first 127 records; a SIM's records beyond are its messages' alone.
TEST(DirectoryStandinTest, ASimWithMoreThan127Records) {
    std::string file = "kind gsm\npin 1234\nsms-records 130\n";
    for (int n = 1; n <= 126; ++n)
        file += "sms " + std::to_string(n) + " 01 07 91\n";
    DirectoryCard card(file);
    givePin(card);
    SCI_DIR d;
    ASSERT_EQ(d.Open(), SCI_DIR_OK);
    EXPECT_EQ(d.BlockCount, 127);
    fill(d, {200}, 5);  // two blocks: only record 127 is free among the first 127
    SetLastError(0);
    EXPECT_EQ(d.Save(), SCI_DIR_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    for (int n = 127; n <= 130; ++n)
        EXPECT_EQ(card.state().sms[n - 1][0], 0x00) << "record " << n;
    d.Clear();
    fill(d, {100}, 6);
    ASSERT_EQ(d.Save(), SCI_DIR_OK);
    EXPECT_EQ(card.state().sms[126][5], 0x11);
    for (int n = 128; n <= 130; ++n)
        EXPECT_EQ(card.state().sms[n - 1], emulator::sim::freeSmsRecord()) << "record " << n;
    const Records saved = reversed(test::Records(d));
    EXPECT_EQ(d.Load(), SCI_DIR_OK);
    EXPECT_EQ(test::Records(d), saved);
}

// The first message's service-centre digits put 0x11 at byte 5: still a message.
TEST(DirectoryStandinTest, AMessageThatLooksLikeABlockAtByte5) {
    DirectoryCard card(kSimFile);
    const auto first = card.state().sms[0];
    ASSERT_EQ(first[5], 0x11);
    givePin(card);
    SCI_DIR d;
    ASSERT_EQ(d.Open(), SCI_DIR_OK);
    fill(d, {10}, 7);
    ASSERT_EQ(d.Save(), SCI_DIR_OK);
    EXPECT_EQ(card.state().sms[0], first);
    EXPECT_EQ(card.state().sms[2][17], 'N');
}

TEST(DirectoryStandinTest, OpenAndCloseWriteTheirLogLines) {
    const std::string log = testing::TempDir() + "directory_log_test.log";
    std::filesystem::remove(log);
    setenv("W36X_LOG", log.c_str(), 1);
    {
        DirectoryCard card(kIsoFile);
        givePin(card);
        SCI_DIR d;
        ASSERT_EQ(d.Open(), SCI_DIR_OK);
        EXPECT_EQ(d.Close(), SCI_DIR_OK);
        EXPECT_EQ(d.IsOpen, 0);
    }
    unsetenv("W36X_LOG");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    const size_t open = lines.find("SCI_DIR::Open\n"), close = lines.find("SCI_DIR::Close\n");
    EXPECT_NE(open, std::string::npos) << lines;
    EXPECT_NE(close, std::string::npos) << lines;
    EXPECT_LT(open, close);
}

TEST(DirectoryStandinTest, OpenFailures) {
    {
        standin::reset().readers = {{"Reader A", false}};
        SCI_DIR d;
        EXPECT_EQ(d.Open(), SCI_DIR_NO_SESSION);
        EXPECT_EQ(CommG.SmartCardInUse, 0);
        EXPECT_EQ(d.IsOpen, 0);
    }
    {
        DirectoryCard card("kind iso\nblock 1 00 01 04 01 54\n");
        SCI_DIR d;
        EXPECT_EQ(d.Open(), SCI_DIR_NO_DIRECTORY);
        EXPECT_EQ(GetLastError(), SCERR_NO_DIRECTORY);
        EXPECT_EQ(pSmartCardReader, nullptr);  // the session was closed
        EXPECT_EQ(CommG.SmartCardInUse, 0);
        EXPECT_EQ(d.IsOpen, 0);
    }
}

}  // namespace
