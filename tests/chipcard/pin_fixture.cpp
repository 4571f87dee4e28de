/*
 * Runs PIN operations on their own thread while the test's thread types into the dialogs they
 * open. The start step launches a daemon with an emulated card and maps the PC/SC library to the
 * recorder, so later checks can compare the command units sent with the state in the card's file.
 * Operations come back as futures, and waiting for one also serves the test thread's window
 * messages.
 */
#include "tests/chipcard/pin_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "emulator/sim/card_file.h"
#include "outside/corekit/message_manager.h"
#include "platform/win32/kernel/library_names.h"

namespace test {

Bytes padded(const std::string& digits, uint8_t padding) {
    Bytes code(digits.begin(), digits.end());
    // "1234" with padding 0xFF becomes 31 32 33 34 FF FF FF FF; a code longer than 8 digits would
    // be cut to 8.
    code.resize(8, padding);
    return code;
}

Bytes unit(Bytes header, const std::vector<Bytes>& data) {
    for (const Bytes& d : data)
        header.insert(header.end(), d.begin(), d.end());
    return header;
}

void PinFixture::start(const std::string& cardText) {
    std::error_code ignored;
    std::filesystem::create_directories(W36X_PICTURE_DIR, ignored);
    w32::SetLibraryMapping("winscard.dll", W36X_RECORDER);
    pcscd = std::make_unique<PrivatePcscd>(std::vector<std::string>{cardText});
    recorder::clear();
}

void PinFixture::TearDown() {
    // The daemon still runs here, as pcscd is destroyed only with the fixture, after TearDown.
    SCI_CloseSession();
    w32::ResetLibraryMappings();
}

std::future<int> PinFixture::run(std::function<int()> operation, bool openFirst) {
    return std::async(std::launch::async, [operation, openFirst] {
        if (openFirst && SCI_OpenSession() != 1)
            return -1;
        return operation();
    });
}

// The test's thread serves its own windows meanwhile (a message box of the operation may be
// owned by one). An operation that never finishes ends the test program rather than hang it.
int PinFixture::result(std::future<int>& operation) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto finished = [&] {
        w32::RunMessagesUntilIdle();
        // The 5 ms wait paces the polling, so messages are served between short sleeps.
        return operation.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
    };
    while (!finished()) {
        if (std::chrono::steady_clock::now() < until)
            continue;
        ADD_FAILURE() << "the operation did not finish";
        // Closing one dialog may let the operation open another, so the close is published again
        // until the operation ends, at most 100 times.
        for (int i = 0; i < 100 && !finished(); ++i)
            MsgManG.Publish(SC_PIN_BUS_TOPIC, SC_PIN_BUS_MESSAGE, WM_CLOSE, 0, 0);
        if (!finished()) {
            std::fprintf(stderr, "the operation still did not finish\n");
            // Returning would not help: the future of std::async blocks in its destructor until
            // its thread ends.
            std::_Exit(1);
        }
    }
    // This empties the future, so each operation's result can be taken once.
    return operation.get();
}

emulator::sim::CardDescription PinFixture::card() const {
    std::string error;
    auto description = emulator::sim::parseCardFile(pcscd->cardFile(0), error);
    EXPECT_TRUE(description) << error;
    return description.value_or(emulator::sim::CardDescription{});
}

bool PinFixture::sent(const Bytes& u) const {
    const auto units = recorder::sent();
    return std::find(units.begin(), units.end(), u) != units.end();
}

size_t PinFixture::sentWithInstruction(uint8_t ins) const {
    const auto units = recorder::sent();
    return std::count_if(units.begin(), units.end(),
                         [ins](const Bytes& u) { return u.size() > 1 && u[1] == ins; });
}

HWND PinFixture::awaitDialog(const std::string& caption, HWND other) {
    return person.awaitWindow(caption, other);
}

std::string PinFixture::attempts(HWND dialog) const {
    return person.textOf(dialog, 1000);
}

void PinFixture::enter(HWND dialog, const std::string& digits) {
    person.type(dialog, digits);
    person.press(VK_RETURN);
}

void PinFixture::fillIn(HWND dialog, const std::vector<std::string>& codes,
                        const std::function<void()>& beforeEnter) {
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0)
            person.press(VK_TAB);
        person.type(dialog, codes[i]);
    }
    if (beforeEnter)
        beforeEnter();
    person.press(VK_RETURN);
}

void PinFixture::spendPinTries(int left) {
    // Successive dialogs share a caption, so the previous handle is passed on to be skipped. From
    // 3, the dialogs must show 3, 2 and 1.
    for (HWND dialog = nullptr; left > 0; --left) {
        dialog = awaitDialog("Enter PIN Code", dialog);
        EXPECT_EQ(attempts(dialog), "Attempts left: " + std::to_string(left));
        EXPECT_EQ(card().pin->triesLeft, left);
        enter(dialog, "1111");
    }
}

}  // namespace test
