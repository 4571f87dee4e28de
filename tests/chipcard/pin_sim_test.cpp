// The PIN operations on the emulated GSM SIM through the real pcscd: every path of unlocking,
// change, enable, disable and lock, with the exact units sent and the card's counters as the
// dialogs show them.
#include "chipcard/pin_state.h"
#include "chipcard/resources.h"
#include "chipcard/status_window.h"
#include "tests/chipcard/pin_fixture.h"

namespace test {
namespace {

using namespace chipcard;

const char* const kSim = "kind gsm\npin 1234\npuk 12345678\n";
const Bytes kVerifyHeader = {0xA0, 0x20, 0x00, 0x01, 0x08};

Bytes gsm(const std::string& digits) {
    return padded(digits, 0xFF);
}

using PinSimTest = PinFixture;

TEST_F(PinSimTest, TheTypedPinIsVerifiedAndThenKnownWithoutADialog) {
    W36X_START_CARD(kSim);
    auto unlock = run(SCPinUnlockPin, true);
    HWND dialog = awaitDialog("Enter PIN Code");
    EXPECT_EQ(attempts(dialog), "Attempts left: 3");
    EXPECT_EQ(person.focusedControl(dialog), kPinField);
    // Topmost, owned by the desktop, its PIN field masked and for digits only.
    const w32::WindowNode tree = person.look(dialog);
    EXPECT_TRUE(tree.ex_style & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
    const DWORD field = tree.FindId(kPinField)->style;
    EXPECT_TRUE((field & ES_PASSWORD) && (field & ES_NUMBER));
    w32::TypeText("12ab");
    person.awaitThat([&] { return w32::PendingInput() == 0; }, "the keys taken");
    person.type(dialog, "34");
    EXPECT_EQ(person.textOf(dialog, kPinField), "****");  // the letters were refused
    enter(dialog, "");
    EXPECT_EQ(result(unlock), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_TRUE(
        sent({0xA0, 0x20, 0x00, 0x01, 0x08, 0x31, 0x32, 0x33, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}));

    // A later session: the known PIN is presented without asking.
    SCI_CloseSession();
    recorder::clear();
    auto again = run(SCPinUnlockPin, true);
    EXPECT_EQ(result(again), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_EQ(sentWithInstruction(0x20), 1u);
    EXPECT_TRUE(person.responder.message_boxes().empty());
}

TEST_F(PinSimTest, APinThatIsNotAskedForIsNotRequired) {
    W36X_START_CARD("kind gsm\npin 1234\npin-enabled no\n");
    auto unlock = run(SCPinUnlockPin, true);
    EXPECT_EQ(result(unlock), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_REQUIRED);
    EXPECT_EQ(SC_PinEnabled, 0);
    EXPECT_EQ(sentWithInstruction(0x20), 0u);
}

TEST_F(PinSimTest, WrongPinsCountDownToTheUnblockDialog) {
    W36X_START_CARD(kSim);
    SCStatusSetParent(nullptr);
    auto unlock = run(SCPinUnlockPin, true);
    spendPinTries(3);
    const auto blocked = person.awaitMessageBox(1);
    EXPECT_EQ(blocked.text, "The PIN code is blocked.");
    EXPECT_EQ(blocked.caption, "Orvek W362/W363");
    EXPECT_EQ(blocked.icon(), MB_ICONERROR);
    EXPECT_EQ(blocked.owner, GetDesktopWindow());  // the PIN dialog recorded it

    HWND unblock = awaitDialog("Unblock PIN Code");
    EXPECT_EQ(attempts(unblock), "Attempts left: 10");
    EXPECT_EQ(card().pin->triesLeft, 0);
    fillIn(unblock, {"12345678", "4321", "4321"});
    EXPECT_EQ(result(unlock), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_EQ(SC_PinKnown, 1);
    EXPECT_TRUE(
        sent(unit({0xA0, 0x2C, 0x00, 0x00, 0x10}, {padded("12345678", 0xFF), gsm("4321")})));
    EXPECT_EQ(card().pin->value,
              (emulator::sim::CodeBytes{'4', '3', '2', '1', 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(card().pin->triesLeft, 3);
}

TEST_F(PinSimTest, AWrongPukCountsDownAndTheUnblockDialogComesBack) {
    W36X_START_CARD("kind gsm\npin 1234 0 3\npuk 12345678 2 10\n");
    auto unblock = run(SCPinPukChangePin, true);
    HWND dialog = awaitDialog("Unblock PIN Code");
    EXPECT_EQ(attempts(dialog), "Attempts left: 2");
    fillIn(dialog, {"87654321", "4321", "4321"});
    dialog = awaitDialog("Unblock PIN Code", dialog);
    EXPECT_EQ(attempts(dialog), "Attempts left: 1");
    EXPECT_EQ(card().puk->triesLeft, 1);
    person.press(VK_ESCAPE);
    EXPECT_EQ(result(unblock), 0);
    EXPECT_EQ(SC_PinStatus, SC_PIN_UNBLOCK_CANCELLED);
    EXPECT_EQ(pSmartCardReader, nullptr);  // the cancel closed the session
}

TEST_F(PinSimTest, ABlockedCardIsReportedSystemModalWithoutADialog) {
    W36X_START_CARD("kind gsm\npin 1234 0 3\npuk 12345678 0 10\n");
    HWND page = CreateWindowExA(0, WC_DIALOG, "Smart card page", WS_POPUP, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    SCStatusSetParent(page);
    auto unlock = run(SCPinUnlockPin, true);
    EXPECT_EQ(result(unlock), 0);
    EXPECT_EQ(SC_PinStatus, SC_PIN_CARD_BLOCKED);
    const auto boxes = person.responder.message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The PIN code is blocked.");
    EXPECT_EQ(boxes[1].text, "The smart card is blocked and cannot be used any more.");
    EXPECT_EQ(boxes[1].icon(), MB_ICONERROR);
    EXPECT_EQ(boxes[1].modality(), MB_SYSTEMMODAL);
    for (const auto& box : boxes)
        EXPECT_EQ(box.owner, page);  // no dialog came in between
    EXPECT_EQ(sentWithInstruction(0x2C), 0u);
    DestroyWindow(page);
}

TEST_F(PinSimTest, CancellingThePinDialogClosesTheSession) {
    W36X_START_CARD(kSim);
    auto unlock = run(SCPinUnlockPin, true);
    awaitDialog("Enter PIN Code");
    person.press(VK_ESCAPE);
    EXPECT_EQ(result(unlock), 0);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_GIVEN);
    EXPECT_EQ(pSmartCardReader, nullptr);
    EXPECT_EQ(card().pin->triesLeft, 3);
}

TEST_F(PinSimTest, ChangeDisableEnableAndLock) {
    W36X_START_CARD(kSim);
    EXPECT_EQ(SCPinChangePin(), 0);  // no PIN given in this process yet: no dialog
    auto unlock = run(SCPinUnlockPin, true);
    enter(awaitDialog("Enter PIN Code"), "1234");
    ASSERT_EQ(result(unlock), 1);

    // Change: a wrong old PIN sends nothing; the right one changes the card's PIN.
    recorder::clear();
    auto change = run(SCPinChangePin);
    HWND dialog = awaitDialog("Change PIN Code");
    fillIn(dialog, {"9999", "5678", "5678"});
    const auto wrongOld = person.awaitMessageBox(1);
    EXPECT_EQ(wrongOld.text, "The old PIN code is not correct. Failed to change the PIN code.");
    EXPECT_EQ(wrongOld.icon(), MB_ICONERROR);
    EXPECT_TRUE(person.awaitThat([&] { return person.focusedControl(dialog) == kOldPinField; },
                                 "the focus on the old PIN"));
    EXPECT_TRUE(recorder::sent().empty());
    for (int i = 0; i < 4; ++i)
        person.press(VK_BACK);
    person.awaitThat([&] { return person.textOf(dialog, kOldPinField).empty(); },
                     "old PIN cleared");
    enter(dialog, "1234");
    EXPECT_EQ(result(change), 1);
    EXPECT_TRUE(sent(unit({0xA0, 0x24, 0x00, 0x01, 0x10}, {gsm("1234"), gsm("5678")})));
    EXPECT_EQ(card().pin->value,
              (emulator::sim::CodeBytes{'5', '6', '7', '8', 0xFF, 0xFF, 0xFF, 0xFF}));

    // Disable with the known PIN: no dialog.
    recorder::clear();
    auto disable = run(SCPinDisablePin);
    EXPECT_EQ(result(disable), 1);
    EXPECT_TRUE(sent(unit({0xA0, 0x26, 0x00, 0x01, 0x08}, {gsm("5678")})));
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_REQUIRED);
    EXPECT_FALSE(card().pinEnabled);
    EXPECT_EQ(SCPinDisablePin(), 0);  // already off

    // Enable asks for the PIN.
    auto enable = run(SCPinEnablePin);
    dialog = awaitDialog("Enter PIN Code");
    EXPECT_EQ(attempts(dialog), "Attempts left: 3");
    enter(dialog, "5678");
    EXPECT_EQ(result(enable), 1);
    EXPECT_TRUE(sent(unit({0xA0, 0x28, 0x00, 0x01, 0x08}, {gsm("5678")})));
    EXPECT_TRUE(card().pinEnabled);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_EQ(SCPinEnablePin(), 0);  // already on

    // Lock forgets the PIN and sends nothing; the next unlock asks again.
    recorder::clear();
    EXPECT_EQ(SCPinLockPin(), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_GIVEN);
    EXPECT_TRUE(recorder::sent().empty());
    EXPECT_EQ(SCPinChangePin(), 0);
    auto relock = run(SCPinUnlockPin);
    dialog = awaitDialog("Enter PIN Code");
    person.press(VK_ESCAPE);
    EXPECT_EQ(result(relock), 0);
}

// A known PIN that the card no longer takes (changed elsewhere) is tried once and forgotten:
// the next unlock asks at once instead of spending another try on it.
TEST_F(PinSimTest, AKnownPinTheCardRefusesIsForgotten) {
    W36X_START_CARD(kSim);
    auto unlock = run(SCPinUnlockPin, true);
    enter(awaitDialog("Enter PIN Code"), "1234");
    ASSERT_EQ(result(unlock), 1);
    Bytes change = unit({0xA0, 0x24, 0x00, 0x01, 0x10}, {gsm("1234"), gsm("9999")});
    Bytes answer(2);
    unsigned long length = 2;
    ASSERT_EQ(SCI_Transmit(change.data(), change.size(), answer.data(), &length), 0);
    ASSERT_EQ(answer, (Bytes{0x90, 0x00}));
    SCI_CloseSession();

    auto refused = run(SCPinUnlockPin, true);
    HWND dialog = awaitDialog("Enter PIN Code");
    EXPECT_EQ(attempts(dialog), "Attempts left: 2");  // the known PIN was tried once
    person.press(VK_ESCAPE);
    EXPECT_EQ(result(refused), 0);
    EXPECT_EQ(SC_PinKnown, 0);
    auto next = run(SCPinUnlockPin, true);
    dialog = awaitDialog("Enter PIN Code");
    EXPECT_EQ(attempts(dialog), "Attempts left: 2");
    EXPECT_EQ(card().pin->triesLeft, 2);
    enter(dialog, "9999");
    EXPECT_EQ(result(next), 1);
}

// A PIN the card refuses while enabling is not kept as known: a later unlock asks again
// instead of spending a try the user never typed.
TEST_F(PinSimTest, AWrongPinWhileEnablingIsNotKept) {
    W36X_START_CARD("kind gsm\npin 1234\npin-enabled no\n");
    auto enable = run(SCPinEnablePin, true);
    HWND dialog = awaitDialog("Enter PIN Code");
    enter(dialog, "1111");
    dialog = awaitDialog("Enter PIN Code", dialog);
    EXPECT_EQ(attempts(dialog), "Attempts left: 2");
    person.press(VK_ESCAPE);
    EXPECT_EQ(result(enable), 0);
    EXPECT_EQ(SC_PinKnown, 0);
    EXPECT_EQ(card().pin->triesLeft, 2);
}

}  // namespace
}  // namespace test
