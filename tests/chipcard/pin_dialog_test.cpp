// The PIN dialogs driven as a person would: the length rules with their messages and focus,
// OK enabled exactly for 4 to 8 characters, Escape, Cancel, F1, and "S/C enter PIN"
// published from another thread. Each dialog's picture is saved.
#include <thread>

#include "chipcard/pin_state.h"
#include "chipcard/resources.h"
#include "outside/corekit/message_manager.h"
#include "platform/win32/shell/shell.h"
#include "tests/chipcard/pin_fixture.h"

namespace test {
namespace {

using namespace chipcard;

const char* const kSim = "kind gsm\npin 1234\npuk 12345678\n";

using PinDialogTest = PinFixture;

void savePicture(HWND window, const std::string& name) {
    EXPECT_TRUE(w32::SaveWindowPicture(window, W36X_PICTURE_DIR "/" + name + ".png"));
}

TEST_F(PinDialogTest, NineDigitsAreRefusedAndThreeAreSent) {
    W36X_START_CARD(kSim);
    auto unlock = run(SCPinUnlockPin, true);
    HWND dialog = awaitDialog("Enter PIN Code");
    person.type(dialog, "123456789");
    savePicture(dialog, "pin_dialog");
    person.press(VK_RETURN);
    const auto tooLong = person.awaitMessageBox(1);
    EXPECT_EQ(tooLong.text, "PIN code cannot be longer than 8 characters.");
    EXPECT_EQ(tooLong.icon(), MB_ICONERROR);
    EXPECT_EQ(tooLong.caption, "Orvek W362/W363");
    EXPECT_TRUE(person.awaitThat([&] { return person.focusedControl(dialog) == kPinField; },
                                 "the focus back on the PIN"));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(sentWithInstruction(0x20), 0u);
    for (int i = 0; i < 6; ++i)
        person.press(VK_BACK);
    person.awaitThat([&] { return person.textOf(dialog, kPinField) == "***"; }, "three digits");
    person.press(VK_RETURN);
    // Three digits go to the card, which judges them.
    dialog = awaitDialog("Enter PIN Code", dialog);
    EXPECT_TRUE(sent({0xA0, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(attempts(dialog), "Attempts left: 2");
    // Cancel, clicked.
    person.click(dialog, IDCANCEL);
    EXPECT_EQ(result(unlock), 0);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_GIVEN);
}

// Types digit after digit into the focused field, and gives OK's state after each (E: enabled);
// then empties the field again.
std::string okStates(Person& person, HWND dialog, int field) {
    std::string states;
    for (int i = 0; i < 9; ++i) {
        person.type(dialog, "7");
        states += person.enabled(dialog, IDOK) ? 'E' : '-';
    }
    for (int i = 0; i < 9; ++i)
        person.press(VK_BACK);
    person.awaitThat([&] { return person.textOf(dialog, field).empty(); }, "the field cleared");
    return states;
}

struct NewPinCase {
    const char* caption;
    int (*operation)();
    int firstField;
    const char* first;  // typed into the first field
    int confirmField;   // reached by two Tabs, after 1234 into the new PIN
    int focusAfterMismatch;
    const char* picture;
    int32_t statusAfterCancel;
};

// The dialogs that take a new PIN twice: OK is enabled exactly while both are 4 to 8
// characters long, and 1234 confirmed as 1235 is refused with the warning, the focus where
// the dialog puts it and nothing sent.
TEST_F(PinDialogTest, NewPinDialogsEnableOkForFourToEightAndWantTheSamePinTwice) {
    W36X_START_CARD(kSim);
    auto unlock = run(SCPinUnlockPin, true);
    enter(awaitDialog("Enter PIN Code"), "1234");
    ASSERT_EQ(result(unlock), 1);
    const NewPinCase cases[] = {
        // The change dialog leaves the status as it was.
        {"Change PIN Code", SCPinChangePin, kOldPinField, "1234", kChangeConfirmField, kNewPinField,
         "change_dialog", SC_PIN_VERIFIED},
        {"Unblock PIN Code", SCPinPukChangePin, kPukField, "12345678", kUnblockConfirmField,
         kUnblockConfirmField, "unblock_dialog", SC_PIN_UNBLOCK_CANCELLED},
    };
    size_t boxes = 0;
    for (const NewPinCase& c : cases) {
        SCOPED_TRACE(c.caption);
        recorder::clear();
        auto operation = run(c.operation, !pSmartCardReader);
        HWND dialog = awaitDialog(c.caption);
        EXPECT_FALSE(person.enabled(dialog, IDOK));
        EXPECT_EQ(person.focusedControl(dialog), c.firstField);
        person.type(dialog, c.first);
        person.press(VK_TAB);
        person.type(dialog, "1234");
        EXPECT_FALSE(person.enabled(dialog, IDOK));  // no confirmation yet
        person.press(VK_TAB);
        EXPECT_EQ(person.focusedControl(dialog), c.confirmField);
        EXPECT_EQ(okStates(person, dialog, c.confirmField), "---EEEEE-");
        person.type(dialog, "1235");
        savePicture(dialog, c.picture);
        person.press(VK_RETURN);
        const auto mismatch = person.awaitMessageBox(++boxes);
        EXPECT_EQ(mismatch.text, "The entered PIN codes are not identical.");
        EXPECT_EQ(mismatch.icon(), MB_ICONWARNING);
        EXPECT_TRUE(
            person.awaitThat([&] { return person.focusedControl(dialog) == c.focusAfterMismatch; },
                             "the focus after the mismatch"));
        EXPECT_EQ(sentWithInstruction(0x24), 0u);
        EXPECT_EQ(sentWithInstruction(0x2C), 0u);
        person.click(dialog, IDCANCEL);
        EXPECT_EQ(result(operation), 0);
        EXPECT_EQ(SC_PinStatus, c.statusAfterCancel);
    }
}

TEST_F(PinDialogTest, F1OpensTheHelpFinderOrTheControlsPopup) {
    W36X_START_CARD(kSim);
    auto unlock = run(SCPinUnlockPin, true);
    HWND dialog = awaitDialog("Enter PIN Code");
    person.press(VK_F1);
    person.awaitThat([&] { return person.responder.help_requests().size() == 1; }, "help");
    SetWindowContextHelpId(GetDlgItem(dialog, kPinField), 7103);
    person.press(VK_F1);
    person.awaitThat([&] { return person.responder.help_requests().size() == 2; }, "help again");
    const auto asked = person.responder.help_requests();
    EXPECT_EQ(asked[0].file, "w362.hlp");
    EXPECT_EQ(asked[0].command, HELP_FINDER);
    EXPECT_EQ(asked[1].file, "w362.hlp");
    EXPECT_EQ(asked[1].command, HELP_CONTEXTPOPUP);
    EXPECT_EQ(asked[1].data, 7103u);
    person.press(VK_ESCAPE);
    EXPECT_EQ(result(unlock), 0);
}

struct BusCase {
    const char* caption;
    int (*operation)();
    int32_t status;
};

// Each dialog, open on the operation's thread, closes as cancelled when another thread
// publishes "S/C enter PIN".
TEST_F(PinDialogTest, EnterPinPublishedFromAnotherThreadClosesTheDialog) {
    W36X_START_CARD("kind gsm\npin 1234\npuk 12345678\n");
    auto unlock = run(SCPinUnlockPin, true);
    enter(awaitDialog("Enter PIN Code"), "1234");
    ASSERT_EQ(result(unlock), 1);
    const BusCase cases[] = {
        // The change dialog leaves the status as it was.
        {"Change PIN Code", SCPinChangePin, SC_PIN_VERIFIED},
        {"Unblock PIN Code", SCPinPukChangePin, SC_PIN_UNBLOCK_CANCELLED},
        {"Enter PIN Code", SCPinUnlockPin, SC_PIN_NOT_GIVEN},
    };
    for (const BusCase& c : cases) {
        SCPinLockPin();
        SC_PinKnown = c.operation == SCPinChangePin;
        SC_PinStatus = SC_PIN_VERIFIED;
        auto operation = run(c.operation, !pSmartCardReader);
        HWND dialog = awaitDialog(c.caption);
        std::thread([] {
            MsgManG.Publish(SC_PIN_BUS_TOPIC, SC_PIN_BUS_MESSAGE, WM_CLOSE, 0, 0);
        }).join();
        EXPECT_TRUE(person.awaitGone(dialog)) << c.caption;
        EXPECT_EQ(result(operation), 0) << c.caption;
        EXPECT_EQ(SC_PinStatus, c.status) << c.caption;
    }
}

}  // namespace
}  // namespace test
