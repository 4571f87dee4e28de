// CSimSupport and w36xsim against the emulated SIM in the private pcscd's reader (root; the
// tests skip with the reason otherwise). w36xsim runs as a person runs it, its PIN on
// standard input, its output read as they would read it; the card file shows what the card
// went through.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "chipcard/session.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/gsm_algorithm.h"
#include "platform/win32/kernel/library_names.h"
#include "simlogon/sim/sim_support.h"
#include "simlogon/tools/pin_dialog_answerer.h"
#include "tests/chipcard/pcsc_recorder.h"
#include "tests/sim/private_pcscd.h"
#include "tests/simlogon/hex.h"

#include "tests/simlogon/w36xsim_run.h"

namespace {

// chipcard binds PC/SC once per process: every session of these tests goes through the
// recorder, which shows the units the real pcscd was given.
const bool recorderBound = (w32::SetLibraryMapping("winscard.dll", PCSC_RECORDER), true);

// The outputs are searched for these digits, so a new value must not occur by chance in an
// expected IMSI, number or result.
constexpr const char* kPin = "8642";
constexpr const char* kRand = "0123456789abcdef0123456789abcdef";

// The PIN line comes from the caller, so each test chooses how many tries are left. Message record
// 1 and contact record 2 are left unused to show that listings skip gaps.
std::string simFile(const std::string& pin) {
    return "kind gsm\nimsi 262011234567890\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\n" + pin +
           "\npuk 13579135\nsms-records 4\n"
           "sms 2 03 07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37\n"
           "sms 3 03 07 81 72 83 01 00 10 F5 04\n"
           "sms 4 01 07 91 72 83 01 00 10 F5 04 02 91 21 00 00 99 30 92 51 61 95 80 02 9B 0D\n"
           "contact 1 123456789 Anna\ncontact 3 5550100 Bo\n";
}

using test::ToolRun;

ToolRun w36xsim(const std::vector<std::string>& arguments, const std::string& input) {
    return test::RunW36xsim(arguments, input);
}

// Works out the expected answer with the emulator's own algorithm and the key in the given card
// file, in the form in which the tool prints it.
std::string sresAndKc(const std::string& cardFile) {
    std::string error;
    const auto card = emulator::sim::parseCardFile(cardFile, error);
    EXPECT_TRUE(card) << error;
    std::array<uint8_t, 16> rand{};
    const Bytes bytes = Hex(kRand);
    std::copy(bytes.begin(), bytes.end(), rand.begin());
    const auto triplet = emulator::sim::runGsmAlgorithm(card->algorithm, card->ki, rand);
    return "SRES " + HexOf(triplet.sres) + " Kc " + HexOf(triplet.kc) + "\n";
}

TEST(W36xsim, APersonReadsTheirSim) {
    test::PrivatePcscd pcscd({simFile(std::string("pin ") + kPin + " 3 3"), ""});
    W36X_REQUIRE_PCSCD(pcscd);
    const std::string pinLine = std::string(kPin) + "\n";

    ToolRun info = w36xsim({"--pin-stdin", "info"}, pinLine);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
              "IMSI: 262011234567890\nstate: ready\nPIN: enabled, 3 tries left\n"
              "PUK: 10 tries left\nPIN2: not initialised\n");

    ToolRun sms = w36xsim({"--pin-stdin", "sms"}, pinLine);
    EXPECT_EQ(sms.status, 0) << sms.err;
    // Unused record 1 is left out. Record 3 cannot be read as a message, so its error stands in
    // its place and the listing goes on to record 4, whose unprintable characters appear as
    // escapes.
    EXPECT_EQ(sms.out,
              "2: from 27838890001 at 29/03/99 15:16:59: hellohello\n"
              "3: Invalid addresstype\n"
              "4: from 12 at 29/03/99 15:16:59: \\x1b\\x1b\n");

    ToolRun contacts = w36xsim({"--pin-stdin", "contacts"}, pinLine);
    EXPECT_EQ(contacts.status, 0) << contacts.err;
    // The numbers are the card's record numbers, so they jump from 1 to 3.
    EXPECT_EQ(contacts.out, "1: Anna 123456789\n3: Bo 5550100\n");

    ToolRun auth = w36xsim({"--pin-stdin", "auth", kRand}, pinLine);
    EXPECT_EQ(auth.status, 0) << auth.err;
    EXPECT_EQ(auth.out, sresAndKc(pcscd.cardFile(0)));

    // The PIN must not leak into the output, the error text or the log of these runs.
    for (const ToolRun* run : {&info, &sms, &contacts, &auth}) {
        EXPECT_EQ(run->out.find(kPin), std::string::npos);
        EXPECT_EQ(run->err.find(kPin), std::string::npos);
        EXPECT_EQ(run->log.find(kPin), std::string::npos);
    }
    // Four runs with the right PIN leave the counter at three.
    EXPECT_NE(pcscd.cardFile(0).find(std::string("pin ") + kPin + " 3 3"), std::string::npos);
}

TEST(W36xsim, AWrongPinCostsOneTryAndTheUnblockDialogIsNeverAnswered) {
    // Starting with two tries, the first wrong PIN leaves one and the second blocks the card, so
    // both messages are met in one test.
    test::PrivatePcscd pcscd({simFile(std::string("pin ") + kPin + " 2 3"), ""});
    W36X_REQUIRE_PCSCD(pcscd);

    const ToolRun wrong = w36xsim({"--pin-stdin", "info"}, "1111\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("wrong PIN: 1 try left"), std::string::npos) << wrong.err;
    EXPECT_NE(pcscd.cardFile(0).find(std::string("pin ") + kPin + " 1 3"), std::string::npos)
        << "one try, not more: " << pcscd.cardFile(0);

    // Not a PIN: the card is not asked.
    for (const char* notAPin : {"12\n", "12345678901\n", "12a4\n", ""}) {
        const ToolRun refused = w36xsim({"--pin-stdin", "info"}, notAPin);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("no PIN was given"), std::string::npos) << refused.err;
    }
    // Still one try, as after the wrong PIN above.
    EXPECT_NE(pcscd.cardFile(0).find(std::string("pin ") + kPin + " 1 3"), std::string::npos);

    // The last try: the PIN blocks, and the unblock dialog is cancelled, not answered.
    const ToolRun last = w36xsim({"--pin-stdin", "contacts"}, "1111\n");
    EXPECT_EQ(last.status, 1);
    EXPECT_NE(last.err.find("The PIN code is blocked."), std::string::npos) << last.err;
    EXPECT_NE(last.err.find("wrong PIN: 0 tries left; the PIN is blocked"), std::string::npos)
        << last.err;
    EXPECT_EQ(last.out, "");
    const std::string card = pcscd.cardFile(0);
    EXPECT_NE(card.find(std::string("pin ") + kPin + " 0 3"), std::string::npos) << card;
    // An answered unblock dialog with a wrong PUK would have lowered the first of these two
    // counters.
    EXPECT_NE(card.find("puk 13579135 10 10"), std::string::npos) << "no PUK try used: " << card;

    // The right PIN does not help once the counter is at zero.
    const ToolRun blocked = w36xsim({"--pin-stdin", "info"}, std::string(kPin) + "\n");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("the PIN is blocked and needs the PUK"), std::string::npos)
        << blocked.err;
    EXPECT_NE(pcscd.cardFile(0).find("puk 13579135 10 10"), std::string::npos);
}

TEST(W36xsim, ThePinIsNeverAnArgument) {
    // A misused command line ends with status 2 and the usage text, before a card is needed. A PIN
    // after "info" is refused and not silently ignored.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"info", kPin}, {"--pin", kPin, "info"}, {"auth"}, {"bogus"}, {}}) {
        const ToolRun run = w36xsim(arguments, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: w36xsim"), std::string::npos);
    }
    // The command itself is well formed here, so the bad value gives status 1 and its own message.
    const ToolRun badRand = w36xsim({"auth", "0123"}, "");
    EXPECT_EQ(badRand.status, 1);
    EXPECT_NE(badRand.err.find("RAND is 32 hexadecimal digits"), std::string::npos);
}

// The units sent since the last call.
std::vector<std::string> unitsSent() {
    std::vector<std::string> texts;
    for (const auto& unit : recorder::sent())
        texts.push_back(HexOf(unit));
    recorder::clear();
    return texts;
}

TEST(SimSupportPcsc, TheCardIsGivenTheCommandsAsTheyStand) {
    // The PIN is disabled, so Connect raises no dialog, and EnablePIN has something to do.
    const std::string file =
        "kind gsm\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\npin 1234 3 3\n"
        "puk 12345678\npin-enabled no\nsms-records 10\n"
        "sms 3 01 07 91 72 83 01 00 10 F5 04 02 91 21 00 00 99 30 92 51 "
        "61 95 80 01 41\n";
    test::PrivatePcscd pcscd({file, ""});
    W36X_REQUIRE_PCSCD(pcscd);
    ASSERT_TRUE(recorderBound);
    CSimSupport sim;
    ASSERT_EQ(sim.Connect(), kSimReady);
    // Also drops the units of the connection, so the comparison below starts at EnablePIN.
    ASSERT_FALSE(unitsSent().empty()) << "the session went through the recorder";

    unsigned char pin[9] = "1234";
    EXPECT_EQ(sim.EnablePIN(pin), 0u);
    // EnablePIN wrote the card's status word over the first two characters, so the PIN has to be
    // filled in again before it is sent.
    std::strcpy(reinterpret_cast<char*>(pin), "1234");
    EXPECT_EQ(sim.VerifyPIN(pin), 0u);
    EXPECT_EQ(HexOf({pin, 2}), "9000");
    // The PUK fills its eight-byte field and needs no terminator, while the new PIN is a
    // terminated text in a buffer of nine.
    unsigned char puk[8] = {'1', '2', '3', '4', '5', '6', '7', '8'}, newPin[9] = "1234";
    EXPECT_EQ(sim.VerifyPUK(puk, newPin), 0u);
    EXPECT_EQ(HexOf({newPin, 2}), "9000");
    // A four-digit PIN is padded with ff to eight bytes. The fifth byte of each unit is the data
    // length: 08 for one field, and 10, sixteen, for the PUK and new PIN together.
    EXPECT_EQ(unitsSent(), (std::vector<std::string>{"a028000108"
                                                     "31323334ffffffff",
                                                     "a020000108"
                                                     "31323334ffffffff",
                                                     "a02c000010"
                                                     "3132333435363738"
                                                     "31323334ffffffff"}));

    unsigned char rand[16], kc[8], sres[4];
    const Bytes randBytes = Hex(kRand);
    std::copy(randBytes.begin(), randBytes.end(), rand);
    ASSERT_EQ(sim.GSMAlgorithm(rand, kc, sres), 0u);
    // The directory is selected first, then RAND goes out, then the answer is fetched. Its length
    // 0c is twelve: four bytes of SRES and eight of Kc.
    EXPECT_EQ(unitsSent(),
              (std::vector<std::string>{"a0a40000023f00", "a0a40000027f20",
                                        std::string("a088000010") + kRand, "a0c000000c"}));
    EXPECT_EQ("SRES " + HexOf(sres) + " Kc " + HexOf(kc) + "\n", sresAndKc(file));

    int count = 0;
    ASSERT_EQ(sim.SelectSMSFile(&count), 0u);
    EXPECT_EQ(count, 10);
    // Drops the units that selected the file.
    unitsSent();
    EXPECT_EQ(sim.DeleteSMS(3), 0u);
    const auto deleted = unitsSent();
    // Deleting reads the record and writes it back with its first byte set to 00, so that the
    // remaining bytes stay on the card.
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0], "a0b20304b0");
    EXPECT_EQ(deleted[1].substr(0, 20),
              "a0dc0304b0"
              "0007917283");
    // Five header bytes and a record of 176 make 181 bytes, or 362 hex digits.
    EXPECT_EQ(deleted[1].size(), 2u * (5 + 176));
    sim.Close();
}

TEST(SimSupportPcsc, TheSimThroughPcscd) {
    const std::string file = simFile(std::string("pin ") + kPin + " 3 3");
    test::PrivatePcscd pcscd({file, ""});
    W36X_REQUIRE_PCSCD(pcscd);

    // Before the PIN the card refuses EF_IMSI.
    ASSERT_EQ(SCI_OpenSession(), 1);
    ASSERT_EQ(SC_Mode, SC_MODE_PCSC);
    CSimSupport before;
    unsigned char imsi[8] = {};
    // For a refusal the first status byte is the return value and the second lands in the first
    // output byte, so 9804 is split between the two.
    EXPECT_EQ(before.GetIMSI(imsi), 0x98u);
    EXPECT_EQ(imsi[0], 0x04);
    unsigned char wrong[9] = "1111";
    // Zero says that the exchange took place, not that the PIN was right. The verdict is the
    // status word in the buffer, and the card has lost a try: three became two.
    EXPECT_EQ(before.VerifyPIN(wrong), 0u);
    EXPECT_EQ(HexOf({wrong, 2}), "9804");
    EXPECT_NE(pcscd.cardFile(0).find(std::string("pin ") + kPin + " 2 3"), std::string::npos);
    SCI_CloseSession();

    CSimSupport sim;
    {
        // Answers the dialog that Connect raises. The scope ends straight after Connect, so a
        // later dialog would not be answered.
        w36xsim::PinDialogAnswerer answerer([](char* pin) {
            std::strcpy(pin, kPin);
            return true;
        });
        ASSERT_EQ(sim.Connect(), kSimReady);
    }
    EXPECT_EQ(sim.GetIMSI(imsi), 0u);
    // Fifteen digits fill seven and a half bytes; the last half byte is the filler f.
    EXPECT_EQ(HexOf(imsi), "262011234567890f");
    EXPECT_EQ(sim.GetSimState(), kSimReady);

    unsigned char rand[16], kc[8], sres[4];
    const Bytes randBytes = Hex(kRand);
    std::copy(randBytes.begin(), randBytes.end(), rand);
    ASSERT_EQ(sim.GSMAlgorithm(rand, kc, sres), 0u);
    EXPECT_EQ("SRES " + HexOf(sres) + " Kc " + HexOf(kc) + "\n", sresAndKc(file));

    unsigned char puk[8] = {'1', '3', '5', '7', '9', '1', '3', '5'};
    unsigned char newPin[9] = "2468";
    // Unblocking works on a PIN that is not blocked too: it sets the new PIN and puts its tries
    // back to three.
    EXPECT_EQ(sim.VerifyPUK(puk, newPin), 0u);
    EXPECT_EQ(HexOf({newPin, 2}), "9000");
    EXPECT_NE(pcscd.cardFile(0).find("pin 2468 3 3"), std::string::npos) << pcscd.cardFile(0);

    int count = 0;
    ASSERT_EQ(sim.SelectSMSFile(&count), 0u);
    EXPECT_EQ(count, 4);
    SMS message{};
    ASSERT_EQ(sim.ReadSMS(2, &message), 0u);
    EXPECT_STREQ(message.Text, "hellohello");
    // A record from ReadSMS is not written back as it stands: UdLength becomes 16, the length of
    // the new text, ScaCount is doubled and OaCount is set to 12.
    std::strcpy(message.Text, "kept on the card");
    message.UdLength = 16;
    message.ScaCount *= 2;
    message.OaCount = 12;
    ASSERT_EQ(sim.WriteSMS(3, &message), 0u);
    SMS read{};
    ASSERT_EQ(sim.ReadSMS(3, &read), 0u);
    EXPECT_STREQ(read.Text, "kept on the card");
    EXPECT_EQ(sim.DeleteSMS(2), 0u);
    EXPECT_EQ(sim.Close(), 1);
    // Stopped before the last look at the card file, so the text is the state in which the card
    // was left.
    pcscd.stop();
    const std::string saved = pcscd.cardFile(0);
    // The deleted record has status 00 but keeps its following bytes. Record 3 now starts like
    // record 2, from which the message was copied, and no longer with 07 81.
    EXPECT_NE(saved.find("sms 2 00 07 91"), std::string::npos) << saved;
    EXPECT_NE(saved.find("sms 3 03 07 91"), std::string::npos) << saved;
}

}  // namespace
