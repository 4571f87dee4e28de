// The PIN operations on the emulated ISO card through the real pcscd.
#include "chipcard/pin_state.h"
#include "chipcard/resources.h"
#include "tests/chipcard/pin_fixture.h"

namespace test {
namespace {

using namespace chipcard;

const char* const kIsoCard = "kind iso\npin 1234\npuk 12345678\n";

Bytes iso(const std::string& digits) {
    return padded(digits, 0x00);
}

using PinIsoTest = PinFixture;

TEST_F(PinIsoTest, TheTypedPinIsVerifiedInTheCardsDirectory) {
    W36X_START_CARD(kIsoCard);
    auto unlock = run(SCPinUnlockPin, true);
    HWND dialog = awaitDialog("Enter PIN Code");
    EXPECT_EQ(attempts(dialog), "Attempts left: 3");
    enter(dialog, "1234");
    EXPECT_EQ(result(unlock), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_EQ(SCI_Type, SCI_TYPE_ISO);
    const std::vector<Bytes> expected = {
        {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},  // MF
        {0x00, 0xA4, 0x01, 0x00, 0x02, 0x07, 0x00},  // its directory 0700
        {0x00, 0x20, 0x00, 0x01},                    // the tries, as four bytes
        {0x00, 0x20, 0x00, 0x01, 0x08, 0x31, 0x32, 0x33, 0x34, 0x00, 0x00, 0x00, 0x00},
    };
    for (const Bytes& u : expected)
        EXPECT_TRUE(sent(u)) << "unit of " << u.size() << " bytes, instruction " << int(u[1]);
    EXPECT_EQ(SCPinDisablePin(), 0);  // the ISO card is not asked
    EXPECT_EQ(sentWithInstruction(0x26), 0u);
}

TEST_F(PinIsoTest, WrongPinsCountDownToTheUnblockDialog) {
    W36X_START_CARD(kIsoCard);
    auto unlock = run(SCPinUnlockPin, true);
    spendPinTries(3);
    EXPECT_EQ(person.awaitMessageBox(1).text, "The PIN code is blocked.");
    HWND unblock = awaitDialog("Unblock PIN Code");
    EXPECT_EQ(attempts(unblock), "Attempts left: 10");
    fillIn(unblock, {"12345678", "4321", "4321"});
    EXPECT_EQ(result(unlock), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_TRUE(sent({0x00, 0x2C, 0x00, 0x01}));  // the PUK tries, as four bytes
    EXPECT_TRUE(sent(unit({0x00, 0x2C, 0x00, 0x01, 0x10}, {iso("12345678"), iso("4321")})));
    EXPECT_EQ(card().pin->value, (emulator::sim::CodeBytes{'4', '3', '2', '1', 0, 0, 0, 0}));
}

// The ISO card answers a blocked PIN's tries with 69 83: the PIN is still asked for, so the
// blocked card is reported rather than passed as one without a PIN.
TEST_F(PinIsoTest, ABlockedCardIsReportedSystemModal) {
    W36X_START_CARD("kind iso\npin 1234 0 3\npuk 12345678 0 3\n");
    auto unlock = run(SCPinUnlockPin, true);
    EXPECT_EQ(result(unlock), 0);
    EXPECT_EQ(SC_PinStatus, SC_PIN_CARD_BLOCKED);
    const auto boxes = person.responder.message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "The smart card is blocked and cannot be used any more.");
    EXPECT_EQ(boxes[1].modality(), MB_SYSTEMMODAL);
}

TEST_F(PinIsoTest, ACardWithoutAPinNeedsNone) {
    W36X_START_CARD("kind iso\n");
    auto unlock = run(SCPinUnlockPin, true);
    EXPECT_EQ(result(unlock), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_REQUIRED);
}

TEST_F(PinIsoTest, ChangeAndEnable) {
    W36X_START_CARD(kIsoCard);
    auto unlock = run(SCPinUnlockPin, true);
    enter(awaitDialog("Enter PIN Code"), "1234");
    ASSERT_EQ(result(unlock), 1);
    auto change = run(SCPinChangePin);
    HWND dialog = awaitDialog("Change PIN Code");
    fillIn(dialog, {"1234", "20202020", "20202020"});
    EXPECT_EQ(result(change), 1);
    EXPECT_TRUE(sent(unit({0x00, 0x24, 0x00, 0x01, 0x10}, {iso("1234"), iso("20202020")})));
    EXPECT_EQ(card().pin->value,
              (emulator::sim::CodeBytes{'2', '0', '2', '0', '2', '0', '2', '0'}));

    // Enabling on a card that asks for its PIN already changes nothing.
    EXPECT_EQ(SCPinEnablePin(), 0);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    SC_PinEnabled = 0;
    auto enable = run(SCPinEnablePin);
    dialog = awaitDialog("Enter PIN Code");
    enter(dialog, "20202020");
    EXPECT_EQ(result(enable), 1);
    EXPECT_TRUE(sent(unit({0x00, 0x28, 0x00, 0x01, 0x08}, {iso("20202020")})));
}

}  // namespace
}  // namespace test
