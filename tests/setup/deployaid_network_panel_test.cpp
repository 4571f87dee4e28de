// ShowConfigDlgNT against the network control panel that rundll32 runs here: the card found in
// the adapter list by the keyboard, its properties shown until the person closes them, the
// restart prompt answered No.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/process/processes.h"
#include "platform/win32/programs/windows_programs.h"
#include "platform/win32/user/controls.h"
#include "platform/win32/user/user.h"
#include "platform/win32/user/window_tree.h"
#include "tests/setup/deployaid_fixture.h"

namespace {

// Looks for the caption up to 1000 times with 10 ms between tries, so a window that never appears
// gives null after about ten seconds instead of an endless wait.
HWND waitForWindow(const char* caption) {
    for (int i = 0; i < 1000; ++i) {
        if (HWND w = FindWindowA(nullptr, caption))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// The number becomes the name of the card's own key, and the panel shows it in brackets before the
// description. A failed assertion here leaves only this helper, and the calling test goes on.
void addCard(const char* number, const char* description) {
    HKEY key = nullptr;
    const std::string path =
        std::string("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\") + number;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS);
    // The size counts the terminating null, as REG_SZ data is stored with it.
    RegSetValueExA(key, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                   DWORD(std::strlen(description) + 1));
    RegCloseKey(key);
}

class NetworkPanelTest : public test::DeployaidFixture {
  protected:
    void SetUp() override {
        DeployaidFixture::SetUp();
        w32::SetWindowsVersion(w32::WindowsNT4());
        w32::ClearProgramStarts();
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "InstallerWindowTest";
        RegisterClassA(&c);
        installer_ =
            CreateWindowExA(0, "InstallerWindowTest", "Setup", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        show_ = exported<int (*)(HWND)>("ShowConfigDlgNT");
    }
    void TearDown() override {
        DestroyWindow(installer_);
        UnregisterClassA("InstallerWindowTest", nullptr);
        // Both names get an empty program again, so that what one test put behind them does not
        // carry over to the next.
        w32::RegisterProgram("rundll32.exe", {});
        w32::RegisterProgram("rundll.exe", {});
        DeployaidFixture::TearDown();
    }
    HWND installer_ = nullptr;
    int (*show_)(HWND) = nullptr;
};

TEST_F(NetworkPanelTest, TheCardsPropertiesAreShownAndThePanelEndsWithoutARestart) {
    w32::InstallWindowsPrograms();
    addCard("1", "Modem Adapter");
    addCard("2", "Orvek W362/W363 Wireless LAN Card");
    std::string selected;
    std::atomic<bool> propertiesSeen{false};
    // The call under test does not return while the properties are open, so a second thread has to
    // play the person, and it must be running before the call.
    std::thread person([&] {
        HWND properties = waitForWindow("Adapter Properties");
        if (!properties)
            return;
        propertiesSeen = true;
        HWND panel = FindWindowA(nullptr, "Network");
        char text[200] = {};
        GetDlgItemTextA(panel, 2004, text, sizeof text);
        // A plain string is enough: the test reads it only after join, which orders this write
        // before that read.
        selected = text;
        std::filesystem::create_directories(W36X_PICTURE_DIR);
        w32::SaveWindowPicture(panel, W36X_PICTURE_DIR "/network_panel.png");
        // This comes last because it closes the dialog, and the list text and the picture need the
        // panel still open. Posting does not wait for the dialog to handle the message.
        PostMessageA(properties, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(show_(installer_), 1);
    person.join();
    EXPECT_TRUE(propertiesSeen);
    // The modem stands first in the list, so this text shows that the selection moved on to the
    // matching card.
    EXPECT_EQ(selected, "[2] Orvek W362/W363 Wireless LAN Card");
    EXPECT_EQ(FindWindowA(nullptr, "Network"), nullptr) << "the panel ended";
    EXPECT_EQ(FindWindowA(nullptr, "Network Settings Change"), nullptr)
        << "the prompt was answered";
    const auto starts = w32::ProgramStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].commandLine, "rundll32 shell32.dll,Control_RunDLL ncpa.cpl,,3");
    EXPECT_TRUE(starts[0].ran);
}

// No Windows programs are installed here. A start is recorded even when nothing runs, so three
// failed attempts leave three records, counted from the list that SetUp cleared.
TEST_F(NetworkPanelTest, ThreeAttemptsFailWithoutTheControlPanel) {
    EXPECT_EQ(show_(installer_), 0);
    EXPECT_EQ(w32::ProgramStarts().size(), 3u);
}

}  // namespace
