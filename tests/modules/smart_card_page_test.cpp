// The Smart Card page against the emulated SIM in the real pcscd: each button pressed as a
// person does, the PIN dialogs answered from another thread, the buttons as the page shows
// them before and after, and the card's own file (PIN request, tries, codes, records) agreeing
// with what the page says.
#include <gtest/gtest.h>

#include "emulator/sim/card_file.h"
#include "lab/slot_sim.h"
#include "outside/devlink/kran_comm.h"
#include "tests/modules/smart_card_fixture.h"
#include "tests/sim/private_pcscd.h"

namespace {

using namespace linkview;
using namespace smart_card_test;

// A SIM asking for its PIN, with a short message the directory must leave alone.
const char* const kSim =
    "kind gsm\npin 1234\npuk 12345678\nsms-records 10\nsms 1 01 07 91 44 97 00 00 00 F1\n";

class SmartCardPageTest : public smart_card_test::SmartCardPageFixture {
  protected:
    // The daemon with the card, the host over an adapter without a reader, the page shown.
    void startWithCard(const std::string& card) {
        pcscd = std::make_unique<test::PrivatePcscd>(std::vector<std::string>{card});
        if (!pcscd->skipReason().empty())
            return;
        ASSERT_TRUE(pcscd->failure().empty()) << pcscd->failure();
        startHost(&adapter);
        showTab(1);
        settle();
    }

    emulator::sim::CardDescription card() const override {
        std::string error;
        auto d = emulator::sim::parseCardFile(pcscd->cardFile(0), error);
        EXPECT_TRUE(d) << error;
        return d.value_or(emulator::sim::CardDescription{});
    }
    std::unique_ptr<test::PrivatePcscd> pcscd;
};

#define W36X_REQUIRE_CARD()                        \
    do {                                           \
        if (pcscd && !pcscd->skipReason().empty()) \
            GTEST_SKIP() << pcscd->skipReason();   \
        ASSERT_FALSE(HasFatalFailure());           \
    } while (0)

TEST_F(SmartCardPageTest, ThePinRequestIsSwitchedOffAndOnWithThePinDialog) {
    startWithCard(kSim);
    W36X_REQUIRE_CARD();
    const auto before = card();
    EXPECT_EQ(text(1, IDC_SC_TYPE), "SIM");
    EXPECT_EQ(text(1, IDC_SC_PIN_STATUS), "Unlocked");
    expectButtons(kLock, kDisable, kChange);

    // Off: the PIN must be typed (a wrong one first, which the card counts).
    press(IDC_PIN_REQUEST, [&] {
        answerPin("1111", 3);
        answerPin("1234", 2);
    });
    EXPECT_FALSE(card().pinEnabled);
    EXPECT_EQ(card().pin->triesLeft, 3);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_REQUIRED);
    expectButtons(Off(kLock), kEnable, Off(kChange));

    // On again: the card asks for no PIN to open, the enabling asks for it.
    press(IDC_PIN_REQUEST, [&] { answerPin("1234", 3); });
    EXPECT_TRUE(card().pinEnabled);
    EXPECT_EQ(card().pin->triesLeft, 3);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    expectButtons(kLock, kDisable, kChange);

    EXPECT_EQ(card().sms, before.sms) << "the records are as they were";
    EXPECT_TRUE(person.responder.message_boxes().empty());
    // The page with the card behind it, as docs/pictures/status_smart_card.png shows it.
    EXPECT_TRUE(w32::SaveWindowPicture(
        host->window(), status_test::PictureFolder() + "/status_smart_card_sim.png"));
}

TEST_F(SmartCardPageTest, TheChangeButtonTakesTheOldAndTheNewPin) {
    startWithCard(kSim);
    W36X_REQUIRE_CARD();
    // The directory asks for the PIN first (none is known yet), then the change dialog.
    press(IDC_CHANGE_PIN, [&] {
        answerPin("1234", 3);
        answerChange("1234", "4321");
    });
    EXPECT_EQ(code(card()), "4321");
    EXPECT_EQ(card().pin->triesLeft, 3);
    EXPECT_TRUE(card().pinEnabled);
    expectButtons(kLock, kDisable, kChange);

    // Cancelled at the PIN dialog: nothing changes on the card.
    SCPinLockPin();
    press(IDC_CHANGE_PIN, [&] {
        HWND dialog = person.awaitWindow("Enter PIN Code");
        person.press(VK_ESCAPE);
        person.awaitGone(dialog);
    });
    EXPECT_EQ(code(card()), "4321");
    EXPECT_EQ(card().pin->triesLeft, 3);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_GIVEN);
    expectButtons(kLock, kDisable, kChange);
}

// The ISO card's PIN request cannot be switched, but its PIN can be changed.
TEST_F(SmartCardPageTest, TheIsoCardsPinIsChangedAndItsRequestStaysAsItIs) {
    startWithCard("kind iso\npin 1234\nblock-count 4\nblock 1 4E 01 04 01 54\n");
    W36X_REQUIRE_CARD();
    EXPECT_EQ(text(1, IDC_SC_TYPE), "Smart card");
    expectButtons(kLock, Off(kDisable), kChange);
    press(IDC_CHANGE_PIN, [&] {
        answerPin("1234", 3);
        answerChange("1234", "56789");
    });
    EXPECT_EQ(code(card()), "56789");
    EXPECT_EQ(card().pin->triesLeft, 3);
    expectButtons(kLock, Off(kDisable), kChange);
}

TEST_F(SmartCardPageTest, LockingForgetsThePinAndUnlockingAsksForIt) {
    startWithCard(kSim);
    W36X_REQUIRE_CARD();
    adapter.setInRange({{"LabNet", {0x02, 0, 0, 0, 0, 0x06}, 6, {0x82, 0x84}, 40}});
    adapter.join(0);
    settle();
    ASSERT_EQ(CommG.LinkUp, 1);

    press(IDC_LOCK);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_GIVEN);
    EXPECT_EQ(CommG.LinkUp, 0) << "the connection was closed";
    EXPECT_EQ(text(1, IDC_SC_PIN_STATUS), "Locked");
    expectButtons(kUnlock, Off(kDisable), Off(kChange));
    EXPECT_TRUE(card().pinEnabled);

    // Unlocking without the PIN: the data stays locked.
    press(IDC_LOCK, [&] {
        HWND dialog = person.awaitWindow("Enter PIN Code");
        person.press(VK_ESCAPE);
        person.awaitGone(dialog);
    });
    expectButtons(kUnlock, Off(kDisable), Off(kChange));
    EXPECT_EQ(card().pin->triesLeft, 3);

    press(IDC_LOCK, [&] { answerPin("1234", 3); });
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_EQ(text(1, IDC_SC_PIN_STATUS), "Unlocked");
    expectButtons(kLock, kDisable, kChange);
    EXPECT_EQ(card().pin->triesLeft, 3);
    EXPECT_EQ(host->status().GetInt("ScLocked"), 0);
}

// A PIN without tries left: unlocking takes the unblock dialog, where a wrong PUK counts down
// and the right one sets the new PIN.
TEST_F(SmartCardPageTest, UnlockingWithABlockedPinGoesThroughTheUnblockDialog) {
    startWithCard("kind gsm\npin 1234 0 3\npuk 12345678 10 10\n");
    W36X_REQUIRE_CARD();
    expectButtons(kLock, kDisable, kChange);
    press(IDC_LOCK);
    expectButtons(kUnlock, Off(kDisable), Off(kChange));

    press(IDC_LOCK, [&] {
        answerUnblock("87654321", "4321", 10);
        answerUnblock("12345678", "4321", 9);
    });
    const auto boxes = person.responder.message_boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().text, "The PIN code is blocked.");
    EXPECT_EQ(code(card()), "4321");
    EXPECT_EQ(card().pin->triesLeft, 3);
    EXPECT_EQ(SC_PinStatus, SC_PIN_VERIFIED);
    EXPECT_EQ(text(1, IDC_SC_PIN_STATUS), "Unlocked");
    expectButtons(kLock, kDisable, kChange);

    // The new PIN is the one known now: the change dialog takes it as the old one.
    press(IDC_CHANGE_PIN, [&] { answerChange("4321", "2468"); });
    EXPECT_EQ(code(card()), "2468");
}

// The lab's SIM holds a record directory: unlocking reads it into the card fields and the
// History, locking empties the fields again.
TEST_F(SmartCardPageTest, UnlockingReadsTheCardsDirectoryAndLockingForgetsIt) {
    startWithCard(lab::kLabSimCardFile);
    W36X_REQUIRE_CARD();
    const auto before = card();
    const std::vector<std::string> none{"", "", ""};
    EXPECT_EQ(cardRecord(), none) << "nothing is read without the PIN";

    press(IDC_LOCK);
    press(IDC_LOCK, [&] { answerPin("1234", 3); });
    EXPECT_EQ(cardRecord(),
              (std::vector<std::string>{"Lab administrator", "2026-11-02",
                                        "Profiles and a personal key for the lab's networks."}));
    EXPECT_EQ(history().front(), "Smart card opened. Profiles: 2, WEP keys: 1");
    EXPECT_TRUE(w32::SaveWindowPicture(
        host->window(), status_test::PictureFolder() + "/status_smart_card_directory.png"));

    press(IDC_LOCK);
    EXPECT_EQ(cardRecord(), none);
    EXPECT_STREQ(host->status().GetStr("ScComment"), "");
    EXPECT_EQ(card().sms, before.sms) << "reading changed no record";
}

}  // namespace
