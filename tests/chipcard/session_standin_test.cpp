// The session and transport against the scripted PC/SC stand-in: reader choice, fallback,
// recognition, the class retry and the shapes of answers a real daemon does not produce.
// The card behind the readers is the emulated one where a real card's answers are wanted.
#include <gtest/gtest.h>

#include <cstring>

#include "chipcard/card_commands.h"
#include "chipcard/session.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "platform/win32/kernel/last_error.h"
#include "tests/chipcard/pcsc_standin.h"

namespace {

using standin::Bytes;

// Scripted further down as the result of SCardTransmit. The tests expect the same value back from
// SCI_Transmit, SCI_SelectFile and SCI_GetChvInfo, so no layer between may translate it or fold it
// into -1.
constexpr long kRemovedCard = 0x80100069;

// A description that does not parse fails the test with the parser's message but does not stop it:
// value_or then supplies a default description, so the caller still gets a card object and the
// empty optional is never read.
std::unique_ptr<emulator::sim::SmartCard> emulated(const char* text) {
    std::string error;
    auto description = emulator::sim::parseCardFile(text, error);
    EXPECT_TRUE(description) << error;
    return emulator::sim::makeCard(description.value_or(emulator::sim::CardDescription{}));
}

// Each test starts with no session, a fresh script and one reader that holds a card. A test that
// wants other readers or answers changes the script through s before it opens the session.
class SessionStandinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The session is global to the process, so one left over from an earlier test is closed
        // before the script is replaced; otherwise its release would fall into the counts of the
        // new script.
        SCI_CloseSession();
        s = &standin::reset();
        s->readers = {{"Reader A", true}};
    }
    void TearDown() override { SCI_CloseSession(); }

    // The card answers in turn, the last one for ever after.
    void answers(std::vector<Bytes> list) {
        // The position lives in the lambda, so installing a new list starts again at its first
        // answer. With two answers the calls get entries 0, 1, 1 and so on. The list needs at
        // least one entry, since size() - 1 would wrap round for an empty one; an answer of no
        // bytes is written as an empty entry.
        s->card = [list, at = size_t{0}](const Bytes&) mutable {
            return list[std::min(at++, list.size() - 1)];
        };
    }

    // Points at the script that reset() returned last. The tests that reset once per case assign
    // it again each time.
    standin::Script* s = nullptr;
};

TEST_F(SessionStandinTest, TheLastReaderWithACardIsChosen) {
    s->readers = {{"Reader A", true}, {"Reader B", false}, {"Reader C", true}};
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SC_Mode, SC_MODE_PCSC);
    // Three queries for three readers show that the search goes on past Reader A, although that
    // one already holds a card.
    EXPECT_EQ(s->statusCount, 3u);
    EXPECT_EQ(s->connectedReader, "Reader C");
    ASSERT_NE(pSmartCardReader, nullptr);
    EXPECT_STREQ(pSmartCardReader, "Reader C");
    EXPECT_EQ(SCI_CloseSession(), 1);
    EXPECT_EQ(pSmartCardReader, nullptr);
    EXPECT_EQ(SC_Mode, SC_MODE_PCSC);  // the close keeps it
    EXPECT_EQ(s->openContexts, 0);
    EXPECT_EQ(s->connectedCards, 0);
}

TEST_F(SessionStandinTest, OnlyTheFirstTenReadersAreAsked) {
    s->readers.clear();
    // Only the eleventh reader holds a card, so a search that went one reader too far would open a
    // session and fail the test.
    for (int i = 1; i <= 11; ++i)
        s->readers.push_back({"Reader " + std::to_string(i), i == 11});
    // No PC/SC reader is chosen, and without an adapter the device channel fails too.
    EXPECT_EQ(SCI_OpenSession(), 0);
    EXPECT_EQ(s->statusCount, 10u);
    EXPECT_EQ(SC_Mode, SC_MODE_NONE);
    EXPECT_EQ(pSmartCardReader, nullptr);
    EXPECT_EQ(s->openContexts, 0);
}

TEST_F(SessionStandinTest, AFailingPcscPathGivesWayToTheDeviceChannel) {
    // Each case breaks the path at a different step. A name in failing makes that library call
    // return an error; an empty name injects nothing and leaves the reader list itself as the
    // reason. The result is still 0 because the device channel, tried next, fails here as well.
    const struct {
        const char* name;
        std::vector<standin::Reader> readers;
        const char* failing;
    } cases[] = {
        {"no context", {{"Reader A", true}}, "SCardEstablishContext"},
        {"readers not listed", {{"Reader A", true}}, "SCardListReaders"},
        {"no status", {{"Reader A", true}}, "SCardGetStatusChange"},
        {"connect refused", {{"Reader A", true}}, "SCardConnect"},
        {"no reader", {}, ""},
        {"no card", {{"Reader A", false}, {"Reader B", false}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s = &standin::reset();
        s->readers = c.readers;
        if (*c.failing)
            s->failures[c.failing] = 0x80100017;
        EXPECT_EQ(SCI_OpenSession(), 0);
        EXPECT_EQ(SC_Mode, SC_MODE_NONE);
        EXPECT_EQ(pSmartCardReader, nullptr);
        // What the PC/SC path held is given back.
        EXPECT_EQ(s->openContexts, 0);
        EXPECT_EQ(s->connectedCards, 0);
        // No path got as far as a connected card, so not even the selection that recognises the
        // card was sent.
        EXPECT_TRUE(s->sent.empty());
    }
}

// The size the library names for its list is outside input too; when it names none, 10 bytes
// are asked for.
TEST_F(SessionStandinTest, TheListIsFetchedIntoTheSizeTheLibraryNamed) {
    // A size of 0 stands for a library that names none. Size 3 is too small for the 10 bytes of
    // "Reader A" and fails without setting an error, while the two largest values must end in
    // ERROR_OUTOFMEMORY. They lie so close to the top of the range that adding 2 would wrap them
    // to 1 and 0.
    const struct {
        const char* reader;
        unsigned long size;
        int opened;
        uint32_t lastError;
    } cases[] = {
        {"Reader A", 0, 1, 0},   // "Reader A", two NULs: 10 bytes
        {"Reader AB", 0, 0, 0},  // 11 bytes do not fit
        {"Reader A", 3, 0, 0},
        {"Reader A", ~0ul, 0, ERROR_OUTOFMEMORY},
        {"Reader A", ~0ul - 1, 0, ERROR_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + ", " + std::to_string(c.size));
        SCI_CloseSession();
        s = &standin::reset();
        s->readers = {{c.reader, true}};
        s->listSize = c.size;
        // The last error outlives a call, so it is cleared here; a value left by the previous case
        // would otherwise pass for this one's.
        SetLastError(0);
        EXPECT_EQ(SCI_OpenSession(), c.opened);
        EXPECT_EQ(GetLastError(), c.lastError);
        // opened serves twice: as the expected result and as the number of contexts still held. A
        // failed open has to give its context back.
        EXPECT_EQ(s->openContexts, c.opened);
    }
}

TEST_F(SessionStandinTest, TheCardIsRecognisedByItsAnswerToTheSelectionOfDfGsm) {
    const Bytes selectDfGsm = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20};
    // The answer to DF_GSM is 0x16 = 22 bytes, followed by the status word. Byte 13 carries the
    // CHV1 flag in its top bit: 0x80 must give SC_PinEnabled 0, and 0x01 must give 1.
    Bytes record(0x16, 0x00);
    record[13] = 0x80;  // CHV1 disabled
    record.insert(record.end(), {0x90, 0x00});
    // Copied after the status word was appended, so both records end in 90 00 and differ in byte
    // 13 alone.
    Bytes enabled = record;
    enabled[13] = 0x01;
    const struct {
        const char* name;
        std::vector<Bytes> answers;
        int32_t type;
        int32_t pinEnabled;
    } cases[] = {
        {"6E 00", {{0x6E, 0x00}}, SCI_TYPE_ISO, -1},
        {"file not found", {{0x94, 0x04}}, SCI_TYPE_ISO, -1},
        {"one byte", {{0x9F}}, SCI_TYPE_ISO, -1},
        {"9F 16, CHV1 disabled", {{0x9F, 0x16}, record}, SCI_TYPE_GSM, 0},
        {"9F 16, CHV1 enabled", {{0x9F, 0x16}, enabled}, SCI_TYPE_GSM, 1},
        {"91 16", {{0x91, 0x16}, record}, SCI_TYPE_GSM, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s = &standin::reset();
        s->readers = {{"Reader A", true}};
        // -1 is a value the recognition does not produce in these cases, so finding it afterwards
        // shows that an ISO card leaves the flag untouched.
        SC_PinEnabled = -1;
        answers(c.answers);
        ASSERT_EQ(SCI_OpenSession(), 1);
        EXPECT_EQ(SCI_Type, c.type);
        EXPECT_EQ(SC_PinEnabled, c.pinEnabled);
        ASSERT_GE(s->sent.size(), 1u);
        EXPECT_EQ(s->sent[0], selectDfGsm);
        if (c.type == SCI_TYPE_GSM) {
            ASSERT_EQ(s->sent.size(), 2u);
            // The length asked for is the second status byte of the selection, 0x16. The room must
            // also hold the status word: 22 + 2 = 24 = 0x18.
            EXPECT_EQ(s->sent[1], (Bytes{0xA0, 0xC0, 0x00, 0x00, 0x16}));
            EXPECT_EQ(s->rooms[1], 0x18u);
        } else {
            EXPECT_EQ(s->sent.size(), 1u);
        }
        EXPECT_TRUE(s->everySendWithT0Pci);
        SCI_CloseSession();
    }
}

TEST_F(SessionStandinTest, DfDcs1800IsTriedWhenTheSelectionOfDfGsmFailsAtTheTransport) {
    auto sim = emulated("kind gsm\npin 1234\npin-enabled no\n");
    int calls = 0;
    // The first exchange never reaches the emulated card, so the first command it sees is the
    // second selection. What matters is that the exchange itself failed: a card that answers 94 04
    // is taken for ISO after a single command, as the test above shows.
    s->card = [&](const Bytes& sent) {
        if (++calls == 1)
            return Bytes(300, 0x00);  // longer than the room: refused by the library
        return sim->transmit(sent);
    };
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SCI_Type, SCI_TYPE_GSM);
    EXPECT_EQ(SC_PinEnabled, 0);
    ASSERT_GE(s->sent.size(), 2u);
    EXPECT_EQ(s->sent[1], (Bytes{0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x21}));
}

TEST_F(SessionStandinTest, ThePinStatusOfAnEmulatedSim) {
    // The tries left are all different from a fresh card's, so each number below can be traced to
    // its line here: 2 for CHV1, 7 for its unblocking code, 1 for CHV2.
    auto sim = emulated("kind gsm\npin 1234 2\npuk 12345678 7\npin2 4321 1\n");
    s->card = [&](const Bytes& sent) { return sim->transmit(sent); };
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SCI_Type, SCI_TYPE_GSM);
    EXPECT_EQ(SC_PinEnabled, 1);
    SCI_CHVINFO info{};
    ASSERT_EQ(SCI_GetChvInfo(&info), 0);
    EXPECT_EQ(info.PinEnabled, 1);
    EXPECT_EQ(info.Chv1Initialised, 1);
    EXPECT_EQ(info.Chv1TriesLeft, 2);
    EXPECT_EQ(info.Unblock1TriesLeft, 7);
    EXPECT_EQ(info.Valid, 1);
    EXPECT_EQ(info.Chv2Initialised, 1);
    EXPECT_EQ(info.Chv2TriesLeft, 1);
    EXPECT_EQ(info.Unblock2TriesLeft, 0);  // no UNBLOCK CHV2
    // A card that refuses DF_GSM leaves the record as it was.
    s->card = [](const Bytes&) { return Bytes{0x6E, 0x00}; };
    // A refusal by the card gives -1, while a failed exchange gives the library's own code. The 7
    // read earlier must still stand in the record after the refusal.
    EXPECT_EQ(SCI_GetChvInfo(&info), -1);
    EXPECT_EQ(info.Unblock1TriesLeft, 7);
    s->failures["SCardTransmit"] = kRemovedCard;
    EXPECT_EQ(SCI_GetChvInfo(&info), kRemovedCard);
}

TEST_F(SessionStandinTest, ACommandWithNeitherDataNorExpectedDataGoesAsFourBytes) {
    ASSERT_EQ(SCI_OpenSession(), 1);
    // The last byte is dropped only when the command has five bytes, that byte is 0 and the room
    // is 2, enough for the status word alone. With room for 4 the same byte asks for data and
    // stays; a final 02 stays too, and a four-byte command is sent unchanged.
    const struct {
        Bytes command;
        unsigned long room;
        Bytes sent;
    } cases[] = {
        {{0x00, 0x20, 0x00, 0x01, 0x00}, 2, {0x00, 0x20, 0x00, 0x01}},
        {{0x00, 0x20, 0x00, 0x01, 0x00}, 4, {0x00, 0x20, 0x00, 0x01, 0x00}},
        {{0xA0, 0xC0, 0x00, 0x00, 0x02}, 2, {0xA0, 0xC0, 0x00, 0x00, 0x02}},
        {{0xA0, 0xF2, 0x00, 0x00}, 2, {0xA0, 0xF2, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        // Opening the session already sent its selection, so the list is emptied to leave just
        // this case's exchange.
        s->sent.clear();
        Bytes command = c.command;
        uint8_t answer[16];
        // Goes in as the room for the answer and comes back as the number of bytes received.
        unsigned long length = c.room;
        EXPECT_EQ(SCI_Transmit(command.data(), command.size(), answer, &length), 0);
        ASSERT_EQ(s->sent.size(), 1u);
        EXPECT_EQ(s->sent[0], c.sent);
        EXPECT_EQ(length, 2u);
    }
    // The library's failure is handed on as it is.
    s->failures["SCardTransmit"] = kRemovedCard;
    uint8_t command[] = {0xA0, 0xF2, 0x00, 0x00, 0x16};
    uint8_t answer[32];
    unsigned long length = sizeof(answer);
    EXPECT_EQ(SCI_Transmit(command, sizeof(command), answer, &length), kRemovedCard);
}

TEST_F(SessionStandinTest, SelectionJudgesTheStatusWordAndRetriesTheClass) {
    // The result is 0 for 90 00, 61 xx and 9F xx, the status word as a number for other two-byte
    // answers, and -1 when the answer is not exactly two bytes. An ISO card that answers 6E xx is
    // asked once more in class C0: 6E 81 then 61 10 gives 0 after two exchanges. A GSM card is not
    // asked again.
    const struct {
        const char* name;
        int32_t type;
        std::vector<Bytes> answers;
        long result;
        std::vector<uint8_t> classes;  // of the exchanges that took place
    } cases[] = {
        {"ISO, 6E 00 then 90 00", SCI_TYPE_ISO, {{0x6E, 0x00}, {0x90, 0x00}}, 0, {0x00, 0xC0}},
        {"ISO, 6E 00 twice", SCI_TYPE_ISO, {{0x6E, 0x00}}, 0x6E00, {0x00, 0xC0}},
        {"ISO, 6E 81 then 61 10", SCI_TYPE_ISO, {{0x6E, 0x81}, {0x61, 0x10}}, 0, {0x00, 0xC0}},
        {"GSM, 6E 00", SCI_TYPE_GSM, {{0x6E, 0x00}}, 0x6E00, {0xA0}},
        {"90 01", SCI_TYPE_ISO, {{0x90, 0x01}}, 0x9001, {0x00}},
        {"9F 0F", SCI_TYPE_GSM, {{0x9F, 0x0F}}, 0, {0xA0}},
        {"three bytes", SCI_TYPE_ISO, {{0x00, 0x90, 0x00}}, -1, {0x00}},
        {"one byte", SCI_TYPE_ISO, {{0x90}}, -1, {0x00}},
        {"nothing", SCI_TYPE_ISO, {{}}, -1, {0x00}},
        {"6A 82", SCI_TYPE_ISO, {{0x6A, 0x82}}, 0x6A82, {0x00}},
    };
    ASSERT_EQ(SCI_OpenSession(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides what the opening recognised, so one open session serves both card types.
        SCI_Type = c.type;
        s->sent.clear();
        answers(c.answers);
        EXPECT_EQ(SCI_SelectFile(0x3F00, 0x01), c.result);
        // The number of classes is also the expected number of exchanges. The last answer repeats
        // for ever, so a second retry after 6E 00 would show up here as a third exchange.
        ASSERT_EQ(s->sent.size(), c.classes.size());
        for (size_t i = 0; i < c.classes.size(); ++i) {
            EXPECT_EQ(s->sent[i][0], c.classes[i]);
            // The caller's 0x01 reaches an ISO card as P1, but a GSM card must get 0x00 whatever
            // was asked for.
            const uint8_t p1 = c.type == SCI_TYPE_GSM ? 0x00 : 0x01;
            EXPECT_EQ(Bytes(s->sent[i].begin() + 1, s->sent[i].end()),
                      (Bytes{0xA4, p1, 0x00, 0x02, 0x3F, 0x00}));
        }
    }
    s->failures["SCardTransmit"] = kRemovedCard;
    EXPECT_EQ(SCI_SelectFile(0x3F00, 0x00), kRemovedCard);
}

// The block commands of the record directory retry in class C0 on the exact word 6E 00 only.
TEST_F(SessionStandinTest, TheExactClassRetryWantsTheWord6E00) {
    ASSERT_EQ(SCI_OpenSession(), 1);
    SCI_Type = SCI_TYPE_ISO;
    // The status word is the last two bytes of the answer, so 01 6E 00 counts as 6E 00 behind one
    // data byte and is retried. 6E 81 is retried only under the looser rule, which looks at the
    // first status byte alone.
    const struct {
        Bytes first;
        chipcard::ClassRetry retry;
        size_t exchanges;
    } cases[] = {
        {{0x6E, 0x81}, chipcard::ClassRetry::OnExactly6E00, 1},
        {{0x6E, 0x00}, chipcard::ClassRetry::OnExactly6E00, 2},
        {{0x6E, 0x81}, chipcard::ClassRetry::OnSw1_6E, 2},
        {{0x01, 0x6E, 0x00}, chipcard::ClassRetry::OnExactly6E00, 2},
        {{0x90, 0x00}, chipcard::ClassRetry::OnSw1_6E, 1},
    };
    for (const auto& c : cases) {
        s->sent.clear();
        answers({c.first, {0x90, 0x00}});
        // The class 0xFF is a filler that must not reach the card: the first exchange goes out in
        // class 00 and the retry in C0.
        uint8_t command[] = {0xFF, 0xB0, 0x00, 0x00, 0x01};
        const chipcard::CardAnswer a =
            chipcard::sendWithClassRetry(command, sizeof(command), 3, c.retry);
        EXPECT_TRUE(a.exchanged());
        ASSERT_EQ(s->sent.size(), c.exchanges);
        EXPECT_EQ(s->sent.back()[0], c.exchanges == 2 ? 0xC0 : 0x00);
        // Without a retry the status is that of the first answer, for example 6E and 81 joined to
        // 0x6E81. The three-byte case always retries, so its first two bytes are never joined
        // here.
        EXPECT_EQ(a.status(), c.exchanges == 2 ? 0x9000 : (c.first[0] << 8 | c.first[1]));
    }
}

TEST_F(SessionStandinTest, ClosingWithoutAContextIsRefused) {
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SCI_CloseSession(), 1);
    // Cleared so that the error checked below can only come from the second close.
    SetLastError(0);
    EXPECT_EQ(SCI_CloseSession(), 0);
    EXPECT_EQ(GetLastError(), SCERR_NO_CONTEXT);
}

TEST_F(SessionStandinTest, AnOpenWithoutACloseStartsAnew) {
    ASSERT_EQ(SCI_OpenSession(), 1);
    ASSERT_EQ(SCI_OpenSession(), 1);
    // One context and one card, not two: the second open released what the first one held.
    EXPECT_EQ(s->openContexts, 1);
    EXPECT_EQ(s->connectedCards, 1);
}

TEST_F(SessionStandinTest, WithoutASessionTheDeviceChannelFailsEveryCommand) {
    s->readers.clear();
    ASSERT_EQ(SCI_OpenSession(), 0);
    uint8_t command[] = {0xA0, 0xF2, 0x00, 0x00, 0x16};
    uint8_t answer[32];
    unsigned long length = sizeof(answer);
    // The failure is a plain 1 rather than a PC/SC code, since no reader was chosen and the
    // command went to the device channel.
    EXPECT_EQ(SCI_Transmit(command, sizeof(command), answer, &length), 1);
}

}  // namespace
