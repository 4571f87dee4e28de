// PIN operations against an emulated card in the private pcscd, run on a thread of their own
// (as the SIM worker or the smart-card page runs them), with a person at the screen. The PC/SC
// library is the recorder, so the exact command units are seen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "chipcard/pin.h"
#include "chipcard/session.h"
#include "emulator/sim/card_description.h"
#include "tests/chipcard/pcsc_recorder.h"
#include "tests/chipcard/person.h"
#include "tests/sim/private_pcscd.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// A code as the card takes it: the digits, then padding to 8 bytes.
Bytes padded(const std::string& digits, uint8_t padding);
// A command unit: the header bytes, then the data.
Bytes unit(Bytes header, const std::vector<Bytes>& data = {});

class PinFixture : public ::testing::Test {
  protected:
    // The card in the daemon's first slot, as the text of its card file.
    void start(const std::string& card);
    void TearDown() override;

    // Runs the operation on a thread of its own; the session is opened there first when
    // openFirst (a failed open gives -1).
    std::future<int> run(std::function<int()> operation, bool openFirst = false);
    // The operation's result once it finished (a failure, after closing any open PIN dialog,
    // when it does not).
    int result(std::future<int>& operation);

    // The card's state as it saved it.
    emulator::sim::CardDescription card() const;
    // Whether the unit went to the card since the recorder was cleared; how many units with
    // that instruction byte went.
    bool sent(const Bytes& unit) const;
    size_t sentWithInstruction(uint8_t ins) const;

    // Waits for the dialog, reads its "Attempts left" line.
    HWND awaitDialog(const std::string& caption, HWND other = nullptr);
    std::string attempts(HWND dialog) const;
    // Types a code into the focused field and presses Enter.
    void enter(HWND dialog, const std::string& digits);
    // Types the codes into the fields from the focused one on, Tab between them, then (after
    // beforeEnter, when given) Enter.
    void fillIn(HWND dialog, const std::vector<std::string>& codes,
                const std::function<void()>& beforeEnter = {});
    // A wrong PIN into each PIN dialog while the tries count down from left, the dialog and the
    // card agreeing on the count each time.
    void spendPinTries(int left);

    std::unique_ptr<PrivatePcscd> pcscd;
    Person person;
};

}  // namespace test

// Starts the daemon with the card; skips without root.
#define W36X_START_CARD(card)       \
    do {                            \
        start(card);                \
        W36X_REQUIRE_PCSCD(*pcscd); \
    } while (0)
