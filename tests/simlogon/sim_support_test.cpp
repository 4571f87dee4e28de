// CSimSupport against the emulated SIM behind the scripted PC/SC stand-in, which shows every
// command unit as sent: the session and the device channel's flag, the PIN state, the IMSI,
// the GSM algorithm, the PIN commands, the error texts, the short messages and the phone book.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "chipcard/session.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/gsm_algorithm.h"
#include "emulator/sim/smart_card.h"
#include "outside/devlink/kran_comm.h"
#include "simlogon/sim/sim_support.h"
#include "simlogon/tools/pin_dialog_answerer.h"
#include "tests/chipcard/pcsc_standin.h"
#include "tests/simlogon/hex.h"

namespace {

// The PIN is disabled, so a plain Connect succeeds without a dialog. Tests that need the PIN asked
// for pass this text through withPin.
constexpr const char* kSimFile =
    "kind gsm\nimsi 001010123456789\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\n"
    "pin 1234 3 3\npuk 12345678\npin-enabled no\nsms-records 10\n"
    "sms 2 03 07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37\n"
    "sms 3 01 07 91 72 83 01 00 10 F5 04 02 91 21 00 00 99 30 92 51 61 95 80 01 41\n"
    "contact 1 123456789 Anna\n";

// Removes the 15 characters of the line that disables the PIN. The line has to be in the text:
// without it the position is npos and replace throws.
std::string withPin(std::string file) {
    const size_t at = file.find("pin-enabled no\n");
    return file.replace(at, 15, "");
}

// Wires CSimSupport to an emulated card through a scripted PC/SC, whose list of sent units the
// tests compare. The session is shared by the whole process, so it is closed before and after each
// test.
class SimSupportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SCI_CloseSession();
        s = &standin::reset();
        s->readers = {{"Reader A", true}};
        insert(kSimFile);
    }
    void TearDown() override { SCI_CloseSession(); }

    // Changes the card without touching the session. A test that swaps cards has to open a new
    // session before it relies on the new card's files.
    void insert(const std::string& file) {
        std::string error;
        auto description = emulator::sim::parseCardFile(file, error);
        ASSERT_TRUE(description) << error;
        // Kept so that a test can work out the card's answers from the same key.
        description_ = *description;
        card = emulator::sim::makeCard(*description);
        // Looks up the card member at each call, so the script follows a later insert and must not
        // be used once the fixture is gone.
        s->card = [this](const Bytes& sent) { return card->transmit(sent); };
    }
    // The units sent since the last call.
    std::vector<Bytes> sent() {
        // The script's list just grows, and seen_ marks how far it has been handed out. Indices in
        // the result therefore count from the previous call of this method.
        std::vector<Bytes> units(s->sent.begin() + seen_, s->sent.end());
        seen_ = s->sent.size();
        return units;
    }
    // Connects a card that asks for no PIN and drops the units of doing so, so that a test's first
    // unit is its own.
    void connect(CSimSupport& sim) {
        ASSERT_EQ(sim.Connect(), kSimReady);
        sent();
    }

    standin::Script* s = nullptr;
    std::unique_ptr<emulator::sim::SmartCard> card;
    emulator::sim::CardDescription description_;
    size_t seen_ = 0;
};

TEST_F(SimSupportTest, ConnectHoldsTheCardInUseAndCloseGivesItBack) {
    CSimSupport sim;
    EXPECT_EQ(sim.Connected, 0u);
    EXPECT_EQ(sim.SessionOpen, 0u);
    EXPECT_EQ(sim.Connect(), kSimReady);
    // The device channel's global flag, which tells whether the SIM is being used through this
    // session.
    EXPECT_EQ(CommG.SmartCardInUse, 1);
    EXPECT_EQ(sim.Connected, 1u);
    EXPECT_EQ(sim.SessionOpen, 1u);
    EXPECT_EQ(sim.Close(), 1);
    EXPECT_EQ(CommG.SmartCardInUse, 0);
    EXPECT_EQ(sim.Connected, 0u);
    EXPECT_EQ(sim.SessionOpen, 0u);
    EXPECT_EQ(s->connectedCards, 0);

    // Reset on a closed object opens a session and connects again, so it needs its own Close.
    EXPECT_EQ(sim.Reset(), kSimReady);
    EXPECT_EQ(CommG.SmartCardInUse, 1);
    sim.Close();
}

TEST_F(SimSupportTest, ConnectRefusalsLeaveTheCardFree) {
    {
        s->readers = {{"Reader A", false}};
        CSimSupport sim;
        EXPECT_EQ(sim.Connect(), kSimNoCardSession);  // no card, and no adapter behind CommG
        EXPECT_EQ(sim.SessionOpen, 0u);
        EXPECT_EQ(CommG.SmartCardInUse, 0);
        EXPECT_EQ(sim.GetSimState(), kSimReady) << "no session ever opened";
    }
    {
        s->readers = {{"Reader A", true}};
        insert("kind iso\n");
        CSimSupport sim;
        // A card without the GSM directory is found after the session has opened, so Connect has
        // to undo that itself: flag, session and card are all released.
        EXPECT_EQ(sim.Connect(), kSimNoGsmDirectory);
        EXPECT_EQ(CommG.SmartCardInUse, 0);
        EXPECT_EQ(sim.SessionOpen, 0u) << "closed";
        EXPECT_EQ(s->connectedCards, 0);
    }
    {
        insert(withPin(kSimFile));
        CSimSupport sim;
        int result;
        {
            // Cancels the dialog. The outcome is read inside this scope because it belongs to the
            // answerer.
            w36xsim::PinDialogAnswerer cancel([](char*) { return false; });
            result = sim.Connect();
            EXPECT_TRUE(cancel.outcome().asked);
        }
        EXPECT_EQ(result, kSimPinNotGiven);
        EXPECT_EQ(CommG.SmartCardInUse, 0);
        // Unlike the two refusals above, a cancelled PIN leaves the session open, though the
        // object is not connected and the channel's flag is clear.
        EXPECT_EQ(sim.SessionOpen, 1u);
        EXPECT_EQ(sim.Connected, 0u);
        EXPECT_EQ(sim.GetSimState(), 0);
        EXPECT_EQ(card->description().pin->triesLeft, 3) << "a cancel costs no try";
    }
}

TEST_F(SimSupportTest, TheImsiIsReadAfterThePinAndRefusedBeforeIt) {
    insert(withPin(kSimFile));
    // The session is opened without Connect, so the card has not been given its PIN.
    ASSERT_EQ(SCI_OpenSession(), 1);
    CSimSupport before;
    unsigned char imsi[8] = {};
    // The refusal 9804 comes back in two halves: 98 as the result and 04 in the first byte of the
    // output.
    EXPECT_EQ(before.GetIMSI(imsi), 0x98u);
    EXPECT_EQ(imsi[0], 0x04);
    // Nine bytes are asked for: a length byte and the eight of the IMSI.
    EXPECT_EQ(HexOf(sent().back()), "a0b0000009");

    CSimSupport sim;
    {
        w36xsim::PinDialogAnswerer answerer([](char* pin) {
            std::strcpy(pin, "1234");
            return true;
        });
        ASSERT_EQ(sim.Connect(), kSimReady);
        EXPECT_FALSE(answerer.outcome().refused);
    }
    EXPECT_EQ(sim.GetIMSI(imsi), 0u);
    EXPECT_EQ(HexOf(imsi), "001010123456789f");
    sim.Close();
}

TEST_F(SimSupportTest, AnImsiReadThatFailsAtTheTransportConnectsAgain) {
    CSimSupport sim;
    connect(sim);
    // An answer longer than the room asked for fails at the transport, once.
    s->card = [this, failed = false](const Bytes& unit) mutable {
        // B0 is the instruction byte of the read. Forty bytes exceed the nine asked for plus a
        // two-byte status word. The flag lets later reads reach the card.
        if (unit[1] == 0xB0 && !failed) {
            failed = true;
            return Bytes(40, 0x90);
        }
        return card->transmit(unit);
    };
    unsigned char imsi[8] = {};
    // The PC/SC code for a buffer that is too small. The call reconnects but still reports the
    // failure; it does not repeat the read, so the caller has to ask again.
    EXPECT_EQ(sim.GetIMSI(imsi), 0x80100008u);
    EXPECT_EQ(sim.Connected, 1u) << "connected again";
    EXPECT_EQ(sim.SessionOpen, 1u);
    EXPECT_EQ(CommG.SmartCardInUse, 1);
    const auto units = sent();
    ASSERT_GE(units.size(), 6u);
    // The read comes after three units of the old session; the units behind it belong to the new
    // connection.
    EXPECT_EQ(HexOf(units[3]), "a0b0000009");
    EXPECT_EQ(HexOf(units.back()), "a0a40000027f20") << "the new session's DF_GSM";
    EXPECT_EQ(sim.GetIMSI(imsi), 0u);
    sim.Close();
}

TEST_F(SimSupportTest, TheSimStateFollowsThePinAndItsCounters) {
    // The PUK counter matters just when the PIN has no tries left: with four PUK tries the state
    // is blocked, with none it is used up.
    const struct {
        const char* pins;
        bool resetAfterConnect;
        int state;
    } cases[] = {
        {"pin 1234 3 3\npuk 12345678\npin-enabled no\n", false, kSimReady},
        {"pin 1234 2 3\npuk 12345678\n", true, kSimPinRequired},
        {"pin 1234 0 3\npuk 12345678 4 10\n", true, kSimPinBlocked},
        {"pin 1234 0 3\npuk 12345678 0 10\n", true, kSimPinAndPukUsedUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pins);
        insert(std::string("kind gsm\nimsi 001010123456789\n") + c.pins);
        // A session opened beside the object, as after a Connect whose card was reset since.
        ASSERT_EQ(SCI_OpenSession(), 1);
        CSimSupport sim;
        // Set by hand, because a Connect would ask for the PIN or fail on a blocked card, and
        // GetSimState would not get as far as the counters.
        sim.SessionOpen = 1;
        sim.Connected = 1;
        EXPECT_EQ(sim.GetSimState(), c.state);
        // Ends this card's session, so that the next case opens one on its own card.
        SCI_CloseSession();
    }
    insert("kind iso\n");
    ASSERT_EQ(SCI_OpenSession(), 1);
    CSimSupport iso;
    iso.SessionOpen = iso.Connected = 1;
    // With the object marked as connected, a card without GSM status gives the unknown state and
    // not an error code.
    EXPECT_EQ(iso.GetSimState(), kSimStateUnknown);
}

TEST_F(SimSupportTest, ThePinStateIsTheDirectoryRecordsBytes) {
    insert(
        "kind gsm\npin 1234 2 3\npuk 12345678 7 10\npin2 5678 1 3\npuk2 87654321 9 10\n"
        "pin-enabled no\n");
    CSimSupport sim;
    connect(sim);
    SIMSTATUS status{};
    ASSERT_EQ(sim.GetStatus(&status), 0u);
    EXPECT_EQ(status.Chv1Disabled, 1u);
    EXPECT_EQ(status.Chv1Initialised, 1u);
    EXPECT_EQ(status.Chv1TriesLeft, 2u);
    EXPECT_EQ(status.Unblock1TriesLeft, 7u);
    EXPECT_EQ(status.Valid, 1u);
    EXPECT_EQ(status.Chv2Initialised, 1u);
    EXPECT_EQ(status.Chv2TriesLeft, 1u);
    EXPECT_EQ(status.Unblock2TriesLeft, 9u);
    const auto units = sent();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(HexOf(units[0]), "a0a40000023f00");
    EXPECT_EQ(HexOf(units[1]), "a0a40000027f20");
    // The status is the answer to selecting the GSM directory, fetched as 22 bytes, hex 16.
    EXPECT_EQ(HexOf(units[2]), "a0c0000016");
}

// The card's state runs through the whole test: the PIN goes from 1234 to 4321 by the PUK and then
// to 55667788, so the steps cannot be reordered.
TEST_F(SimSupportTest, PinCommandsAreSentAsTheyStandAndGiveBackTheStatusWord) {
    insert(withPin(kSimFile));
    ASSERT_EQ(SCI_OpenSession(), 1);
    sent();
    CSimSupport sim;
    unsigned char pin[9] = "1234";
    EXPECT_EQ(sim.VerifyPIN(pin), 0u);
    EXPECT_EQ(HexOf(sent().at(0)),
              "a020000108"
              "31323334ffffffff");
    EXPECT_EQ(pin[0], 0x90);
    EXPECT_EQ(pin[1], 0x00);

    unsigned char wrong[9] = "9999";
    EXPECT_EQ(sim.VerifyPIN(wrong), 0u) << "the exchange took place";
    EXPECT_EQ(HexOf({wrong, 2}), "9804");

    unsigned char puk[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    unsigned char newPin[9] = "4321";
    EXPECT_EQ(sim.VerifyPUK(puk, newPin), 0u);
    // Index 1, because the units were not collected after the wrong PIN, which is still at index
    // 0.
    EXPECT_EQ(HexOf(sent().at(1)),
              "a02c000010"
              "3132333435363738"
              "34333231ffffffff");
    EXPECT_EQ(HexOf({newPin, 2}), "9000");

    // Eight digits fill the field, so the new PIN goes out without ff padding.
    unsigned char old[9] = "4321", changed[9] = "55667788";
    EXPECT_EQ(sim.ChangePIN(old, changed), 0u);
    EXPECT_EQ(HexOf(sent().at(0)),
              "a024000110"
              "34333231ffffffff"
              "3535363637373838");
    // For a change the status word goes into the buffer of the old PIN.
    EXPECT_EQ(HexOf({old, 2}), "9000");

    unsigned char current[9] = "55667788";
    EXPECT_EQ(sim.DisablePIN(current), 0u);
    EXPECT_EQ(HexOf(sent().at(0)),
              "a026000108"
              "3535363637373838");
    // The status word of DisablePIN replaced the first two characters, so the PIN is written in
    // anew.
    std::strcpy(reinterpret_cast<char*>(current), "55667788");
    EXPECT_EQ(sim.EnablePIN(current), 0u);
    EXPECT_EQ(HexOf(sent().at(0)),
              "a028000108"
              "3535363637373838");
    EXPECT_EQ(HexOf({current, 2}), "9000");

    // Nine characters do not fit the field: refused, and the card is not asked.
    unsigned char tooLong[10] = "123456789";
    // The PC/SC code for an invalid parameter. Since no exchange took place there is no status
    // word, and the caller's buffer keeps its text.
    EXPECT_EQ(sim.VerifyPIN(tooLong), 0x80100004u);
    EXPECT_TRUE(sent().empty());
    EXPECT_STREQ(reinterpret_cast<char*>(tooLong), "123456789");
}

TEST_F(SimSupportTest, TheGsmAlgorithmGivesTheCardsOwnSresAndKc) {
    CSimSupport sim;
    connect(sim);
    const std::array<uint8_t, 16> rand = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    unsigned char randCopy[16], kc[8] = {}, sres[4] = {};
    std::copy(rand.begin(), rand.end(), randCopy);
    ASSERT_EQ(sim.GSMAlgorithm(randCopy, kc, sres), 0u);
    const auto units = sent();
    // Two selections, the algorithm command with RAND, and the fetch of twelve bytes: four of
    // SRES, then eight of Kc.
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(HexOf(units[2]),
              "a088000010"
              "00112233445566778899aabbccddeeff");
    EXPECT_EQ(HexOf(units[3]), "a0c000000c");
    const auto triplet =
        emulator::sim::runGsmAlgorithm(description_.algorithm, description_.ki, rand);
    EXPECT_EQ(HexOf(sres), HexOf(triplet.sres));
    EXPECT_EQ(HexOf(kc), HexOf(triplet.kc));
    sim.Close();

    // Refused before the PIN: no SRES or Kc, and the outputs stay as they were.
    insert(withPin(kSimFile));
    ASSERT_EQ(SCI_OpenSession(), 1);
    CSimSupport locked;
    std::fill_n(sres, 4, 0xEE);
    EXPECT_EQ(locked.GSMAlgorithm(randCopy, kc, sres), kSimSelectRefused);
    EXPECT_EQ(HexOf(sres), "eeeeeeee");
}

TEST_F(SimSupportTest, ErrorTextsKeepTheirBlanks) {
    CSimSupport sim;
    // Code 0 stands for the object's last error, and a new object has none.
    EXPECT_STREQ(sim.GetErrorString(0), "No error was encountered. ");
    EXPECT_STREQ(sim.GetErrorString(0x80100069),
                 "The smart card has been removed, so that further communication is not "
                 "possible. ");
    EXPECT_STREQ(sim.GetErrorString(0x80100066), "The smart card is not responding to a reset.  ");
    // A real PC/SC code without a text here, the object's own code and a plain number share one
    // answer.
    for (unsigned long unknown : {0x80100018ul, kSimSelectRefused, 1ul, 0x8010001Ful})
        EXPECT_STREQ(sim.GetErrorString(unknown), "Unknown error") << std::hex << unknown;
    // With an error stored, code 0 no longer means success but gives the text of that error.
    sim.LastError = 0x8010000C;
    EXPECT_STREQ(sim.GetErrorString(0),
                 "The operation requires a smart card, but no smart card is currently in the "
                 "device. ");
}

// Record commands carry a record number and no file, so they work on the file that SelectSMSFile
// left selected. Selecting another file in between would send them to the wrong records.
TEST_F(SimSupportTest, ShortMessagesAreListedReadWrittenAndDeleted) {
    CSimSupport sim;
    connect(sim);
    int count = -1;
    ASSERT_EQ(sim.SelectSMSFile(&count), 0u);
    EXPECT_EQ(count, 10);
    auto units = sent();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(HexOf(units[1]), "a0a40000027f10");
    EXPECT_EQ(HexOf(units[2]), "a0a40000026f3c");
    EXPECT_EQ(HexOf(units[3]), "a0c000000f");

    SMS untouched;
    // A pattern that no successful read would leave, to show that the structure is not written to.
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_EQ(sim.ReadSMS(1, &untouched), 0u);
    EXPECT_EQ(HexOf(sent().at(0)), "a0b20104b0");
    EXPECT_EQ(untouched.Status, 0x5A) << "a never-used record leaves the caller's record";
    unsigned char text[kSmsText];
    // The text form of ReadSMS behaves differently for a never-used record: it empties the
    // caller's text.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(sim.ReadSMS(1, text), 0u);
    EXPECT_EQ(text[0], '\0');

    SMS message{};
    ASSERT_EQ(sim.ReadSMS(2, &message), 0u);
    EXPECT_STREQ(message.Text, "hellohello");
    EXPECT_EQ(sim.ReadSMS(2, text), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "hellohello");

    SMS older{};
    ASSERT_EQ(sim.ReadSMS(3, &older), 0u);
    // Neither message is newer than the other when the stamps are equal, whichever is passed
    // first.
    EXPECT_EQ(sim.IsNewerSMS(&message, &older), 0);  // equal stamps
    EXPECT_EQ(sim.IsNewerSMS(&older, &message), 0);
    EXPECT_STREQ(older.TimeStamp, "29/03/99 15:16:59") << "not written to";

    sent();
    // Taken before the deletion. The emulated card counts from zero, so record 3 is at index 2.
    const Bytes before(card->description().sms.at(2).begin(), card->description().sms.at(2).end());
    EXPECT_EQ(sim.DeleteSMS(3), 0u);
    units = sent();
    ASSERT_EQ(units.size(), 2u);
    Bytes freed = before;
    // The write has to carry the whole record as it was, with just the status byte cleared.
    freed[0] = 0;
    EXPECT_EQ(HexOf(units[1]), "a0dc0304b0" + HexOf(freed));
    SMS afterDelete{};
    ASSERT_EQ(sim.ReadSMS(3, &afterDelete), 0u);
    EXPECT_EQ(afterDelete.Status, 0);
    EXPECT_EQ(afterDelete.Raw[1], 0x07) << "the record's other bytes stay";

    // A never-used record is free already.
    sent();
    EXPECT_EQ(sim.DeleteSMS(1), 0u);
    EXPECT_EQ(sent().size(), 1u) << "read, not written";

    SMS written = message;
    // The counts change before writing: ScaCount is doubled and OaCount set to 12. UdLength is 12,
    // the length of "written back".
    written.ScaCount = 2 * message.ScaCount;
    written.OaCount = 12;
    std::strcpy(written.Text, "written back");
    written.UdLength = 12;
    EXPECT_EQ(sim.WriteSMS(4, &written), 0u);
    SMS read{};
    ASSERT_EQ(sim.ReadSMS(4, &read), 0u);
    // The copy started with the raw bytes of "hellohello". They match the record read back, so
    // WriteSMS also puts the encoded record into the caller's Raw.
    EXPECT_EQ(0, std::memcmp(read.Raw, written.Raw, kSmsRecordBytes));
    EXPECT_STREQ(read.Text, "written back");
    EXPECT_STREQ(read.OaText, message.OaText);
    EXPECT_STREQ(read.TimeStamp, message.TimeStamp);

    sent();
    // Record numbers start at 1 and travel in one byte, so 256 would be cut to 0 if it were let
    // through.
    for (int index : {0, -3, 256}) {
        EXPECT_EQ(sim.ReadSMS(index, &read), kSimRefused);
        EXPECT_EQ(sim.WriteSMS(index, &read), kSimRefused);
        EXPECT_EQ(sim.DeleteSMS(index), kSimRefused);
    }
    EXPECT_TRUE(sent().empty()) << "no exchange for an index outside the records";
    // 11 fits the byte but not the ten records of this file.
    EXPECT_EQ(sim.ReadSMS(11, &read), kSimRefused) << "past the file";
    sim.Close();
}

TEST_F(SimSupportTest, RecordsRefusedBeforeThePinAreFailures) {
    insert(withPin(kSimFile));
    ASSERT_EQ(SCI_OpenSession(), 1);
    CSimSupport sim;
    int count = 0;
    // Selecting the file is allowed before the PIN, so a good result here does not show that the
    // records can be read.
    ASSERT_EQ(sim.SelectSMSFile(&count), 0u);
    SMS message{};
    EXPECT_EQ(sim.ReadSMS(2, &message), kSimRefused);
    unsigned char text[kSmsText] = "x";
    EXPECT_EQ(sim.ReadSMS(2, text), kSimRefused);
    // The text is emptied on failure too, so a caller that ignores the result does not show an old
    // message.
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(sim.WriteSMS(2, &message), kSimRefused);
}

TEST_F(SimSupportTest, TheContactsOfThePhoneBook) {
    CSimSupport sim;
    connect(sim);
    int length = 0, count = 0;
    ASSERT_EQ(sim.SelectContactFile(&length, &count), 0u);
    // The record length is not fixed for all cards, so it is taken from the card and passed to
    // each ReadContact.
    EXPECT_EQ(length, 28);
    EXPECT_EQ(count, 10);
    // Room for a name as long as the whole record, 28 characters, and for a number of 20 digits,
    // each with a terminator.
    char name[29], number[21];
    ASSERT_EQ(sim.ReadContact(1, length, name, number), 0u);
    EXPECT_STREQ(name, "Anna");
    EXPECT_STREQ(number, "123456789");
    // The last byte, 1c, is the record length 28 passed by the caller.
    EXPECT_EQ(HexOf(sent().back()), "a0b201041c");
    // An unused entry is a success with empty texts, so a listing has to test the name and number
    // and not the result.
    ASSERT_EQ(sim.ReadContact(2, length, name, number), 0u);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(number, "");
    sent();
    // Index 0 is below the first record, and 300 and length 256 do not fit the single byte each
    // has in the command. Length 13 is too short for the 14 bytes that follow the name in a phone
    // book record.
    for (const auto& [index, recordLength] : {std::pair{0, 28}, {1, 13}, {1, 256}, {300, 28}})
        EXPECT_EQ(sim.ReadContact(index, recordLength, name, number), kSimRefused);
    EXPECT_TRUE(sent().empty());
    sim.Close();
}

}  // namespace
