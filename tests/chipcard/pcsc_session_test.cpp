// The session over the real pcscd with the emulated cards in its virtual readers.
#include <gtest/gtest.h>

#include "chipcard/card_commands.h"
#include "chipcard/session.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "tests/sim/private_pcscd.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The daemon's first reader and the twin card in the first test are both built from this one text,
// so their answers can be compared.
const char* const kSim = "kind gsm\nimsi 001010123456789\npin 1234\npuk 12345678\n";
const char* const kIsoCard = "kind iso\npin 1234\nblock 1 4E 01 04 01 54\n";

// The buffer holds kAnswerRoom bytes whatever room says; room is only what SCI_Transmit is told. A
// small room can thus be tried without shrinking the buffer, but it must not exceed kAnswerRoom. A
// failed call is recorded and gives an empty answer.
Bytes exchange(Bytes command, unsigned long room = chipcard::kAnswerRoom) {
    Bytes answer(chipcard::kAnswerRoom);
    unsigned long length = room;
    const long result = SCI_Transmit(command.data(), command.size(), answer.data(), &length);
    EXPECT_EQ(result, 0);
    answer.resize(result == 0 ? length : 0);
    return answer;
}

TEST(PcscSessionTest, TheEmulatedSimInAVirtualReader) {
    test::PrivatePcscd pcscd({kSim, ""});
    W36X_REQUIRE_PCSCD(pcscd);
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SC_Mode, SC_MODE_PCSC);
    ASSERT_NE(pSmartCardReader, nullptr);
    EXPECT_EQ(pSmartCardReader, pcscd.readers()[0]);
    EXPECT_EQ(SCI_Type, SCI_TYPE_GSM);
    EXPECT_EQ(SC_PinEnabled, 1);

    std::string error;
    // The twin supplies the expected answers. It keeps state as the card does, so both must get
    // the same commands in the same order; the last read repeats the one before the PIN.
    auto twin = emulator::sim::makeCard(*emulator::sim::parseCardFile(kSim, error));
    const Bytes commands[] = {
        {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x20},
        {0xA0, 0xC0, 0x00, 0x00, 0x16},
        {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x6F, 0x07},
        {0xA0, 0xB0, 0x00, 0x00, 0x09},
        {0xA0, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF},
        {0xA0, 0xB0, 0x00, 0x00, 0x09},
    };
    for (const Bytes& c : commands)
        EXPECT_EQ(exchange(c), twin->transmit(c));
    // The right PIN was given above, so no try is spent.
    SCI_CHVINFO info{};
    EXPECT_EQ(SCI_GetChvInfo(&info), 0);
    EXPECT_EQ(info.Chv1TriesLeft, 3);
    EXPECT_EQ(info.Unblock1TriesLeft, 10);
    EXPECT_EQ(SCI_CloseSession(), 1);
    EXPECT_EQ(pSmartCardReader, nullptr);
}

TEST(PcscSessionTest, TheIsoCardAnswersTheFourByteVerify) {
    test::PrivatePcscd pcscd({kIsoCard});
    W36X_REQUIRE_PCSCD(pcscd);
    ASSERT_EQ(SCI_OpenSession(), 1);
    EXPECT_EQ(SC_Mode, SC_MODE_PCSC);
    EXPECT_EQ(SCI_Type, SCI_TYPE_ISO);
    EXPECT_EQ(SCI_SelectFile(0x3F00, 0x00), 0);
    EXPECT_EQ(SCI_SelectFile(0x0700, 0x01), 0);
    // Without PIN data the verify reports the tries: the low digit of C3 is 3. Room 2 fits just
    // these status bytes.
    EXPECT_EQ(exchange({0x00, 0x20, 0x00, 0x01, 0x00}, 2), (Bytes{0x63, 0xC3}));
    EXPECT_EQ(SCI_CloseSession(), 1);
}

// Cards in both readers: the second is used.
TEST(PcscSessionTest, TheLastReaderWithACardWins) {
    test::PrivatePcscd pcscd({kSim, kIsoCard});
    W36X_REQUIRE_PCSCD(pcscd);
    ASSERT_EQ(SCI_OpenSession(), 1);
    ASSERT_NE(pSmartCardReader, nullptr);
    EXPECT_EQ(pSmartCardReader, pcscd.readers()[1]);
    // The type shows that the second card itself was reached, beyond its reader's name.
    EXPECT_EQ(SCI_Type, SCI_TYPE_ISO);
    EXPECT_EQ(SCI_CloseSession(), 1);
}

}  // namespace
