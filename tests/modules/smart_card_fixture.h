// The Smart Card page under the host with an emulated card behind chipcard: each button
// pressed as a person does, the PIN dialogs answered from another thread, the buttons as the
// page shows them. Where the card sits (a reader of the real pcscd, the PC/SC stand-in) is the
// test's, which reads the card's state through card().
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <array>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "chipcard/pin.h"
#include "chipcard/resources.h"
#include "chipcard/session.h"
#include "emulator/sim/card_description.h"
#include "modules/linkview/resource_ids.h"
#include "outside/corekit/message_manager.h"
#include "tests/chipcard/person.h"
#include "tests/modules/status_fixture.h"

namespace smart_card_test {

using namespace linkview;

struct Shown {
    std::string text;
    bool enabled;
    bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << '"' << s.text << "\" " << (s.enabled ? "enabled" : "disabled");
}

inline const Shown kLock{"&Lock Smart Card", true};
inline const Shown kUnlock{"Un&lock Smart Card", true};
inline const Shown kDisable{"Disable &PIN Code Request", true};
inline const Shown kEnable{"&Enable PIN Code Request", true};
inline const Shown kChange{"&Change PIN Code...", true};

inline Shown Off(Shown s) {
    s.enabled = false;
    return s;
}

class SmartCardPageFixture : public status_test::StatusModuleTest {
  protected:
    void SetUp() override {
        StatusModuleTest::SetUp();
        // The person answers the message boxes; chipcard forgets any PIN of an earlier test.
        w32::SetResponder(&person.responder);
        SCPinLockPin();
    }
    void TearDown() override {
        StatusModuleTest::TearDown();
        SCI_CloseSession();
    }

    // The card's state as it is now.
    virtual emulator::sim::CardDescription card() const = 0;

    // Presses a button of the page; meanwhile the person does their part on a thread of their
    // own. Should they fail, any dialog left open is closed as the library allows, so the
    // page's thread comes back.
    void press(
        int control, const std::function<void()>& part = [] {}) {
        auto acting = std::async(std::launch::async, [&] {
            part();
            if (HasFailure())
                for (int i = 0; i < 20; ++i)
                    MsgManG.Publish(SC_PIN_BUS_TOPIC, SC_PIN_BUS_MESSAGE, WM_CLOSE, 0, 0);
        });
        w32::Click(GetDlgItem(page(1), control));
        w32::RunMessagesUntilIdle();
        acting.get();
        settle();
    }

    // The PIN dialog, its attempts line and the card agreeing on the tries, answered with the
    // digits.
    void answerPin(const std::string& digits, int attemptsLeft) {
        HWND dialog = person.awaitWindow("Enter PIN Code");
        EXPECT_EQ(person.textOf(dialog, chipcard::kAttemptsLine),
                  "Attempts left: " + std::to_string(attemptsLeft));
        EXPECT_EQ(card().pin->triesLeft, attemptsLeft);
        person.type(dialog, digits);
        person.press(VK_RETURN);
        person.awaitGone(dialog);
    }

    // The unblock dialog, its attempts line and the card agreeing on the PUK's tries: the PUK,
    // the new PIN and its confirmation.
    void answerUnblock(const std::string& puk, const std::string& now, int attemptsLeft) {
        HWND dialog = person.awaitWindow("Unblock PIN Code");
        EXPECT_EQ(person.textOf(dialog, chipcard::kAttemptsLine),
                  "Attempts left: " + std::to_string(attemptsLeft));
        EXPECT_EQ(card().puk->triesLeft, attemptsLeft);
        fillAndConfirm(dialog, {puk, now, now});
    }

    // The fields the card's directory fills: created by, created, description.
    std::vector<std::string> cardRecord() const {
        return {text(1, IDC_SC_CREATED_BY), text(1, IDC_SC_CREATED), text(1, IDC_SC_COMMENT)};
    }

    // Types the three fields of a PIN dialog, one after the other, and confirms it.
    void fillAndConfirm(HWND dialog, const std::array<std::string, 3>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                person.press(VK_TAB);
            person.type(dialog, fields[i]);
        }
        person.press(VK_RETURN);
        person.awaitGone(dialog);
    }

    // The change dialog: the old PIN, the new one and its confirmation.
    void answerChange(const std::string& old, const std::string& now) {
        HWND dialog = person.awaitWindow("Change PIN Code");
        fillAndConfirm(dialog, {old, now, now});
    }

    Shown shown(int control) const {
        const w32::WindowNode t = tree();
        const w32::WindowNode* n = t.FindId(control);
        return n ? Shown{n->text, n->enabled} : Shown{"(none)", false};
    }
    void expectButtons(const Shown& lock, const Shown& pinRequest, const Shown& change) {
        EXPECT_EQ(shown(IDC_LOCK), lock);
        EXPECT_EQ(shown(IDC_PIN_REQUEST), pinRequest);
        EXPECT_EQ(shown(IDC_CHANGE_PIN), change);
    }

    static std::string code(const emulator::sim::CardDescription& d) {
        const auto& v = d.pin->value;
        const uint8_t padding = emulator::sim::codePadding(d.kind);
        return std::string(v.begin(), std::find(v.begin(), v.end(), padding));
    }

    test::Person person;
    status_test::FakeAdapter adapter;
};

}  // namespace smart_card_test
