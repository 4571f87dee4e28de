// A run with codes unlikely to appear by chance: after unlocking with wrong and right PINs,
// unblocking, changing and locking, neither the log nor any file the run wrote (the emulated
// card's own file excepted) nor any message holds a code.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chipcard/pin_state.h"
#include "tests/chipcard/pin_fixture.h"

namespace test {
namespace {

namespace fs = std::filesystem;

const std::string kPin = "59263817";
const std::string kPuk = "80417365";
const std::string kNewPin = "64028153";

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using PinSecrecyTest = PinFixture;

TEST_F(PinSecrecyTest, NoCodeReachesTheLogAFileOrAMessage) {
    const fs::path folder = fs::path(W36X_PICTURE_DIR) / "secrecy";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path log = folder / "corekit.log";
    setenv("W36X_LOG", log.c_str(), 1);
    W36X_START_CARD("kind gsm\npin " + kPin + "\npuk " + kPuk + "\n");

    auto unlock = run(SCPinUnlockPin, true);
    HWND dialog = nullptr;
    for (const char* wrong : {"11111111", "22222222", "33333333"}) {
        dialog = awaitDialog("Enter PIN Code", dialog);
        enter(dialog, wrong);
    }
    HWND unblock = awaitDialog("Unblock PIN Code");
    fillIn(unblock, {kPuk, kNewPin, kNewPin}, [&] {
        EXPECT_TRUE(w32::SaveWindowPicture(unblock, (folder / "unblock.png").string()));
    });
    ASSERT_EQ(result(unlock), 1);

    auto change = run(SCPinChangePin);
    dialog = awaitDialog("Change PIN Code");
    fillIn(dialog, {kNewPin, kPin, kPin},
           [&] { EXPECT_TRUE(w32::SaveWindowPicture(dialog, (folder / "change.png").string())); });
    ASSERT_EQ(result(change), 1);
    EXPECT_EQ(card().pin->value,
              (emulator::sim::CodeBytes{'5', '9', '2', '6', '3', '8', '1', '7'}));

    SCPinLockPin();
    auto relock = run(SCPinUnlockPin);
    dialog = awaitDialog("Enter PIN Code");
    enter(dialog, kPin);
    ASSERT_EQ(result(relock), 1);
    SCPinLockPin();
    SCI_CloseSession();

    // The unblocking wrote its log lines, so the log is there to be searched.
    EXPECT_NE(contentOf(log).find("PukChangePin\n"), std::string::npos);
    const fs::path cards = fs::path(pcscd->socket()).parent_path().parent_path().parent_path();
    const fs::path cardFile = pcscd->cardPath(0);
    size_t searched = 0;
    for (const fs::path& root : {folder, cards}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path() == cardFile)
                continue;
            const std::string content = contentOf(entry.path());
            ++searched;
            for (const std::string& code : {kPin, kPuk, kNewPin})
                EXPECT_EQ(content.find(code), std::string::npos) << entry.path() << " holds a code";
        }
    }
    EXPECT_GE(searched, 4u);  // the log, the two pictures, the daemon's log at least
    for (const auto& box : person.responder.message_boxes())
        for (const std::string& code : {kPin, kPuk, kNewPin})
            EXPECT_EQ(box.text.find(code), std::string::npos);
    // The process forgot the PIN it held.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chipcard::SC_PinCode), 8),
              std::string(8, '\xAA'));
}

}  // namespace
}  // namespace test
