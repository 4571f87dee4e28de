// The host's reading of the control application's records on the card: the card's own record
// taken whole or refused whole, and the profiles and WEP keys counted by their identifiers.
#include <gtest/gtest.h>

#include <string>

#include "chipcard/directory.h"
#include "outside/wlconsole/card_records.h"

namespace {

using wlconsole::CardCreation;
using wlconsole::CardSummary;
using wlconsole::ParseCardRecord;
using wlconsole::SummariseDirectory;

// The length is passed along with the bytes, so zero bytes inside the record reach the parser. The
// view refers to the caller's string and is used only during the call.
std::optional<CardCreation> Parse(const std::string& record) {
    return ParseCardRecord({reinterpret_cast<const uint8_t*>(record.data()), record.size()});
}

TEST(CardRecord, IsTakenWholeOrRefusedWhole) {
    using namespace std::string_literals;
    // The longest lengths accepted for date, creator and description. The "too long" cases add one
    // character to one of them, 32, 64 or 256, and are refused.
    const std::string longest(31, '9'), user(63, 'u'), comment(255, 'c');
    // The s suffix keeps the zero bytes: "\0\0\0"s has three characters, where a plain literal
    // would end at the first. Line breaks and tabs are accepted in the description only.
    const struct {
        const char* what;
        std::string record;
        std::optional<CardCreation> read;
    } cases[] = {
        {"three texts", "2026-11-02\0Anna\0Home and office\0"s,
         CardCreation{"2026-11-02", "Anna", "Home and office"}},
        {"empty texts", "\0\0\0"s, CardCreation{}},
        {"a description of lines", "d\0u\0first\r\nsecond\tend\0"s,
         CardCreation{"d", "u", "first\r\nsecond\tend"}},
        {"every text at its longest", longest + "\0"s + user + "\0"s + comment + "\0"s,
         CardCreation{longest, user, comment}},
        {"a date too long", longest + "9\0u\0c\0"s, std::nullopt},
        {"a creator too long", "d\0"s + user + "u\0c\0"s, std::nullopt},
        {"a description too long", "d\0u\0"s + comment + "c\0"s, std::nullopt},
        {"nothing", ""s, std::nullopt},
        {"two texts", "d\0u\0"s, std::nullopt},
        {"the description unended", "d\0u\0c"s, std::nullopt},
        {"bytes after the third text", "d\0u\0c\0x"s, std::nullopt},
        {"a fourth text", "d\0u\0c\0\0"s, std::nullopt},
        {"a line break in the date", "d\nd\0u\0c\0"s, std::nullopt},
        {"a tab in the creator", "d\0u\tu\0c\0"s, std::nullopt},
        {"an escape in the description", "d\0u\0c\x1B[2J\0"s, std::nullopt},
        {"a byte above ASCII", "d\0J\xC3\xBCrgen\0c\0"s, std::nullopt},
        {"a delete", "d\x7F\0u\0c\0"s, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = Parse(c.record);
        // Fatal, so that the fields below are not read from a result that is missing.
        ASSERT_EQ(read.has_value(), c.read.has_value()) << c.what;
        if (!read)
            continue;
        EXPECT_EQ(read->date, c.read->date) << c.what;
        EXPECT_EQ(read->user, c.read->user) << c.what;
        EXPECT_EQ(read->comment, c.read->comment) << c.what;
    }
}

// The directory is local, so the summary is taken while its entries still exist. Failures are
// reported with EXPECT because the ASSERT macros need a function returning void.
CardSummary Summarise(const std::vector<std::pair<int, std::string>>& records) {
    SCI_DIR directory;
    for (auto [id, data] : records)
        EXPECT_EQ(directory.AddFile(id, data.data(), static_cast<int>(data.size())), SCI_DIR_OK);
    return SummariseDirectory(directory.Head);
}

TEST(CardDirectory, CountsProfilesAndWepKeysByTheirIdentifiers) {
    using namespace std::string_literals;
    // Identifiers 0x0100 to 0x01FF count as profiles and 0x0200 to 0x02FF as WEP keys; both ends
    // of each range are here with a neighbour outside. An empty file counts as well. 0x8101
    // becomes -32511 as a signed value and must not pass for a profile because of its low bits.
    const CardSummary s = Summarise({{0x0100, "first profile"},
                                     {0x01FF, "last profile"},
                                     {0x0200, "key"},
                                     {0x02FF, ""},
                                     {0x0000, "neither"},
                                     {0x0300, "neither"},
                                     {0x00FF, "neither"},
                                     // As Load reads 16 bits back: signed.
                                     {int16_t(0x8101), "neither"},
                                     {0x0001, "2026-11-02\0Anna\0Home\0"s}});
    EXPECT_EQ(s.profiles, 2);
    EXPECT_EQ(s.wepKeys, 2);
    EXPECT_EQ(s.creation.date, "2026-11-02");
    EXPECT_EQ(s.creation.user, "Anna");
    EXPECT_EQ(s.creation.comment, "Home");
}

TEST(CardDirectory, AMalformedCardRecordShowsNoCreationDataButTheCountsStand) {
    // The card record has a date without its ending zero, so it is refused whole and even the date
    // stays empty. The counts depend on the identifiers alone.
    const CardSummary s = Summarise({{0x0001, "2026-11-02"}, {0x0101, "p"}, {0x0201, "k"}});
    EXPECT_EQ(s.profiles, 1);
    EXPECT_EQ(s.wepKeys, 1);
    EXPECT_EQ(s.creation.date, "");
    EXPECT_EQ(s.creation.user, "");
    EXPECT_EQ(s.creation.comment, "");
}

TEST(CardDirectory, AnEmptyDirectoryHoldsNothing) {
    // A null head is the empty list, so it must be accepted and give zeros.
    const CardSummary s = SummariseDirectory(nullptr);
    EXPECT_EQ(s.profiles, 0);
    EXPECT_EQ(s.wepKeys, 0);
    EXPECT_EQ(s.creation.date, "");
}

}  // namespace
