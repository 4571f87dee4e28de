// The emulated cards through the real pcscd and its virtual reader, checked by clients that
// are not ours: pcsc-tools' scriptor and the PC/SC client library itself.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/sim/private_pcscd.h"

namespace {

// No counters are given, so the tests start with 3 tries for the PIN and 10 for the unblocking
// code.
const char* const kSim = "kind gsm\nimsi 001010123456789\npin 1234\npuk 12345678\n";
const char* const kIsoCard = "kind iso\npin 1234\nblock 1 4E 01 04 01 54\n";

std::string scriptor(const test::PrivatePcscd& pcscd, const std::string& reader,
                     const std::string& commands) {
    // Slot 99 does not exist, so the name cannot clash with a card file, and the commands go away
    // with the daemon's folder.
    const std::string file = pcscd.cardPath(99) + ".commands";
    std::ofstream(file) << commands;
    return test::runClient(pcscd, {"/usr/bin/scriptor", "-r", reader, file});
}

TEST(SimThroughPcscd, ScriptorTalksToTheEmulatedSim) {
    test::PrivatePcscd pcscd({kSim, ""});
    W36X_REQUIRE_PCSCD(pcscd);
    ASSERT_EQ(pcscd.readers().size(), 2u);
    // The IMSI is read twice, before and after the PIN, so both the refusal and the data must
    // appear in one output. scriptor breaks an answer after 16 bytes, which is why the directory
    // record expected below has a line end inside it.
    const std::string out = scriptor(pcscd, pcscd.readers()[0],
                                     "A0 A4 00 00 02 7F 20\n"
                                     "A0 C0 00 00 16\n"
                                     "A0 A4 00 00 02 6F 07\n"
                                     "A0 B0 00 00 09\n"
                                     "A0 20 00 01 08 31 32 33 34 FF FF FF FF\n"
                                     "A0 B0 00 00 09\n");
    EXPECT_NE(out.find("Using T=0 protocol"), std::string::npos) << out;
    EXPECT_NE(out.find("< 9F 16"), std::string::npos) << out;
    // The directory record of DF_GSM: CHV1 enabled, 3 tries; UNBLOCK CHV1 10.
    EXPECT_NE(out.find("< 00 00 02 00 7F 20 02 00 00 00 00 00 09 01 00 01 \n04 00 83 8A 00 00 "
                       "90 00"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("< 98 04"), std::string::npos) << out;  // the IMSI before the PIN
    EXPECT_NE(out.find("< 08 09 10 10 10 32 54 76 98 90 00"), std::string::npos) << out;
}

// What a client did to the card is in its file once the daemon is gone.
TEST(SimThroughPcscd, TheCardSavesItsStateBehindTheDaemon) {
    // Only the first slot is named; the daemon still lists two readers, and the card sits in the
    // first.
    test::PrivatePcscd pcscd({kSim});
    W36X_REQUIRE_PCSCD(pcscd);
    const std::string out =
        scriptor(pcscd, pcscd.readers()[0], "A0 20 00 01 08 39 39 39 39 FF FF FF FF\n");
    EXPECT_NE(out.find("< 98 04"), std::string::npos) << out;
    // Must come before the file is read: stop() waits for the end, after which the file holds the
    // card's last state.
    pcscd.stop();
    // The false PIN left two tries of three.
    EXPECT_NE(pcscd.cardFile(0).find("pin 1234 2 3"), std::string::npos) << pcscd.cardFile(0);
}

// The cards offer T=0 only, and the ISO card refuses the GSM class.
TEST(SimThroughPcscd, CardsConnectWithTheT0Protocol) {
    test::PrivatePcscd pcscd({kSim, kIsoCard});
    W36X_REQUIRE_PCSCD(pcscd);
    SCARDCONTEXT context;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    // The same SELECT goes to both cards: the SIM has a record of 22 bytes waiting, while the ISO
    // card turns down class A0 with 6E 00.
    const struct {
        size_t reader;
        const char* atrEnd;
        BYTE selectAnswer[2];
    } cases[] = {{0, "SIM", {0x9F, 0x16}}, {1, "ISO", {0x6E, 0x00}}};
    for (const auto& c : cases) {
        SCARDHANDLE card;
        DWORD protocol = 0;
        // The client offers T=0 and T=1, so the T=0 checked below was settled by what the card
        // supports and not by the request.
        ASSERT_EQ(SCardConnect(context, pcscd.readers()[c.reader].c_str(), SCARD_SHARE_SHARED,
                               SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol),
                  SCARD_S_SUCCESS);
        EXPECT_EQ(protocol, static_cast<DWORD>(SCARD_PROTOCOL_T0));
        // An answer to reset has at most 33 bytes.
        BYTE atr[33];
        DWORD atrLength = sizeof(atr), state, active, nameLength = 0;
        ASSERT_EQ(SCardStatus(card, nullptr, &nameLength, &state, &active, atr, &atrLength),
                  SCARD_S_SUCCESS);
        // The last three bytes of the answer to reset are text that tells the two cards apart,
        // which shows that each card is in the slot it was given for.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(atr) + atrLength - 3, 3), c.atrEnd);
        const BYTE select[] = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20};
        // Room for the longest short answer, 256 bytes of data and two of status.
        BYTE answer[258];
        DWORD answerLength = sizeof(answer);
        ASSERT_EQ(SCardTransmit(card, SCARD_PCI_T0, select, sizeof(select), nullptr, answer,
                                &answerLength),
                  SCARD_S_SUCCESS);
        // Only the status comes back, as under T=0 the SIM's record has to be fetched with a
        // command of its own.
        ASSERT_EQ(answerLength, 2u);
        EXPECT_EQ(answer[0], c.selectAnswer[0]);
        EXPECT_EQ(answer[1], c.selectAnswer[1]);
        SCardDisconnect(card, SCARD_LEAVE_CARD);
    }
    SCardReleaseContext(context);
}

}  // namespace
