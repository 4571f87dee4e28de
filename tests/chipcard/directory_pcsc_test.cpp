// The record directory on the emulated SIM and ISO card through the real pcscd: the stored
// bytes of the Part's examples as the cards saved them, round trips, refused directories.
#include <gtest/gtest.h>

#include <random>

#include "chipcard/directory.h"
#include "chipcard/session.h"
#include "emulator/sim/card_file.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/kernel/last_error.h"
#include "tests/chipcard/directory_helpers.h"
#include "tests/sim/private_pcscd.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Records = std::vector<std::pair<int, std::string>>;

emulator::sim::CardDescription saved(const test::PrivatePcscd& pcscd) {
    std::string error;
    auto d = emulator::sim::parseCardFile(pcscd.cardFile(0), error);
    EXPECT_TRUE(d) << error;
    return d.value_or(emulator::sim::CardDescription{});
}

Bytes first(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + std::min(n, b.size()));
}

// A directory opened on the card with the PIN given earlier.
struct Opened : SCI_DIR {
    explicit Opened(uint8_t padding) {
        test::GivePin("1234", padding);
        EXPECT_EQ(Open(), SCI_DIR_OK);
    }
};

std::string filled(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = char(random());
    return s;
}

const char* const kSim =
    "kind gsm\npin 1234\npuk 12345678\nsms-records 10\n"
    "sms 1 01 07 91 44 97 00 00 00 F1\nsms 2 03 07 91 44\nsms 4 05 07 91 44\n";
const char* const kIso = "kind iso\npin 1234\nblock-count 4\nblock 1 4E 01 04 01 54\n";

// The Part's SIM: messages in 1, 2 and 4; a 300-byte stream goes into records 3 and 5, a
// later 100-byte one into record 3 with record 5 released; the messages stay as they were.
TEST(DirectoryPcscTest, TheSimKeepsItsMessages) {
    test::PrivatePcscd pcscd({kSim});
    W36X_REQUIRE_PCSCD(pcscd);
    const auto before = saved(pcscd).sms;
    {
        Opened d(0xFF);
        EXPECT_EQ(d.Load(), SCI_DIR_OK);  // no directory block yet: empty
        EXPECT_EQ(d.Head, nullptr);
        std::string data = filled(294, 1);  // 5 + 294 + 'T' = 300 bytes
        ASSERT_EQ(d.AddFile(0x0102, data.data(), 294), SCI_DIR_OK);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
    }
    auto card = saved(pcscd).sms;
    for (int n : {1, 2, 4})
        EXPECT_EQ(card[n - 1], before[n - 1]) << "record " << n;
    // Both blocks: byte 16 = min(300, 155) + 4, 2 blocks, 10 records; byte 20 the last.
    const Bytes header = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0xF0,    0xFF, 0xF5, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 155 + 4, 'N',  2,    10};
    Bytes notLast = header, last = header;
    notLast.push_back(0);
    last.push_back(1);
    EXPECT_EQ(first(card[2], 21), notLast);
    EXPECT_EQ(first(card[4], 21), last);
    EXPECT_EQ(first(Bytes(card[2].begin() + 21, card[2].end()), 5),
              (Bytes{0x46, 0x02, 0x01, 0x26, 0x01}));

    {
        Opened d(0xFF);
        std::string data = filled(94, 2);  // a 100-byte stream
        ASSERT_EQ(d.AddFile(7, data.data(), 94), SCI_DIR_OK);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
        ASSERT_EQ(d.Load(), SCI_DIR_OK);
        EXPECT_EQ(test::Records(d), (Records{{7, data}}));
    }
    card = saved(pcscd).sms;
    EXPECT_EQ(card[2][0], 0x01);
    EXPECT_EQ(card[2][16], 100 + 4);
    EXPECT_EQ(card[2][18], 1);
    EXPECT_EQ(card[4][0], 0x00);  // released
    for (int n : {1, 2, 4})
        EXPECT_EQ(card[n - 1], before[n - 1]) << "record " << n;
    EXPECT_EQ(CommG.SmartCardInUse, 0);  // the destructor closed the session
}

// The empty list on a SIM: one block, the stream "T".
TEST(DirectoryPcscTest, TheEmptyListOnTheSim) {
    test::PrivatePcscd pcscd({kSim});
    W36X_REQUIRE_PCSCD(pcscd);
    {
        Opened d(0xFF);
        ASSERT_EQ(SCI_Type, SCI_TYPE_GSM);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
    }
    const auto card = saved(pcscd).sms;
    EXPECT_EQ(card[2][16], 5);
    EXPECT_EQ(card[2][18], 1);
    EXPECT_EQ(card[2][21], 'T');
    EXPECT_EQ(card[4], emulator::sim::freeSmsRecord());
}

TEST(DirectoryPcscTest, TheIsoCardsBlocks) {
    test::PrivatePcscd pcscd({kIso});
    W36X_REQUIRE_PCSCD(pcscd);
    {
        Opened d(0x00);
        ASSERT_EQ(SCI_Type, SCI_TYPE_ISO);
        EXPECT_EQ(d.BlockCount, 4);
        EXPECT_EQ(d.Capacity, 4 * 251 - 1);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
        EXPECT_EQ(first(saved(pcscd).blocks[0], 6), (Bytes{'N', 1, 4, 1, 'T', 0}));

        std::string abc = "\xAA\xBB\xCC";
        ASSERT_EQ(d.AddFile(0x0102, abc.data(), 3), SCI_DIR_OK);
        EXPECT_EQ(d.Used, 8);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
        EXPECT_EQ(first(saved(pcscd).blocks[0], 13),
                  (Bytes{'N', 1, 4, 1, 0x46, 0x02, 0x01, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0x54}));
        ASSERT_EQ(d.Load(), SCI_DIR_OK);
        EXPECT_EQ(test::Records(d), (Records{{0x0102, abc}}));
    }
}

// Many records: Load gives them in the reverse of the list that was saved, and a Save after
// that Load writes them reversed.
void roundTrip(const char* cardFile, uint8_t padding, int count) {
    test::PrivatePcscd pcscd({cardFile});
    W36X_REQUIRE_PCSCD(pcscd);
    Records savedList;
    {
        Opened d(padding);
        for (int id = 1; id <= count; ++id) {
            std::string data = filled(size_t(id * 7 % 40), unsigned(id));
            ASSERT_EQ(d.AddFile(id * 100 - 3000, data.data(), int(data.size())), SCI_DIR_OK);
        }
        savedList = test::Records(d);
        ASSERT_EQ(d.Save(), SCI_DIR_OK);
    }
    Opened d(padding);
    ASSERT_EQ(d.Load(), SCI_DIR_OK);
    Records reversed = savedList;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(test::Records(d), reversed);
    ASSERT_EQ(d.Save(), SCI_DIR_OK);
    ASSERT_EQ(d.Load(), SCI_DIR_OK);
    EXPECT_EQ(test::Records(d), savedList);
}

TEST(DirectoryPcscTest, ARoundTripOfManyRecordsOnTheSim) {
    roundTrip(kSim, 0xFF, 40);
}

TEST(DirectoryPcscTest, ARoundTripOfManyRecordsOnTheIsoCard) {
    roundTrip(kIso, 0x00, 30);
}

TEST(DirectoryPcscTest, AStreamTaggedX) {
    test::PrivatePcscd pcscd({"kind iso\npin 1234\nblock 1 4E 01 04 01 46 05 00 01 00 41 58 54\n"});
    W36X_REQUIRE_PCSCD(pcscd);
    Opened d(0x00);
    SetLastError(0);
    EXPECT_EQ(d.Load(), SCI_DIR_FAILED);
    EXPECT_EQ(GetLastError(), SCERR_BAD_DIRECTORY);
    EXPECT_EQ(test::Records(d), (Records{{5, "A"}}));  // what came before the X stays
}

TEST(DirectoryPcscTest, AnIsoCardWhoseBlock1StartsWith00) {
    test::PrivatePcscd pcscd({"kind iso\npin 1234\nblock 1 00 01 04 01 54\n"});
    W36X_REQUIRE_PCSCD(pcscd);
    test::GivePin("1234", 0x00);
    SCI_DIR d;
    EXPECT_EQ(d.Open(), SCI_DIR_NO_DIRECTORY);
    EXPECT_EQ(GetLastError(), SCERR_NO_DIRECTORY);
    EXPECT_EQ(d.IsOpen, 0);
    EXPECT_EQ(pSmartCardReader, nullptr);  // the session was closed
    EXPECT_EQ(CommG.SmartCardInUse, 0);
}

}  // namespace
