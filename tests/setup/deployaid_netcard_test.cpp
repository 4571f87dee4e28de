// RemoveNetcardW9x with the programs it starts played by the test: the Network control panel
// that comes to the front, and the installer's removal library run by rundll.
#include <atomic>
#include <string>

#include "platform/win32/process/processes.h"
#include "platform/win32/user/user.h"
#include "tests/setup/deployaid_fixture.h"

namespace {

// Set by the panel's program and read by the removal program and the test, which may run on
// different threads; hence atomic, like the flag below.
std::atomic<HWND> panelWindow{nullptr};
std::atomic<bool> panelClosed{false};

LRESULT panelProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        // Set for WM_CLOSE and not for WM_DESTROY, so the test can tell that the panel was asked
        // to close.
        panelClosed = true;
        DestroyWindow(window);
        return 0;
    }
    // Ends the message loop in networkPanel, which lets the panel's program return.
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wparam, lparam);
}

// The Network control panel: a window at the front until it is closed.
DWORD networkPanel(const std::string&) {
    HWND window =
        CreateWindowExA(0, "NetworkPanelTest", "Network", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        300, 200, nullptr, nullptr, nullptr, nullptr);
    // The window is at the front and recorded before ProgramIdle is called, so whatever waits for
    // that call finds both done.
    SetForegroundWindow(window);
    panelWindow = window;
    w32::ProgramIdle();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

class NetcardTest : public test::DeployaidFixture {
  protected:
    void SetUp() override {
        // Must come first: it loads the library that exported needs, and it sets Windows 2000,
        // which the next line replaces with Windows 98.
        DeployaidFixture::SetUp();
        w32::SetWindowsVersion(w32::Windows98());
        WNDCLASSA c{};
        c.lpfnWndProc = panelProcedure;
        c.lpszClassName = "NetworkPanelTest";
        RegisterClassA(&c);
        // The record of program starts outlives a test, and the tests below count its entries.
        w32::ClearProgramStarts();
        panelWindow = nullptr;
        panelClosed = false;
        removal_ = exported<int (*)(const char*, const char*)>("RemoveNetcardW9x");
    }
    void TearDown() override {
        // The programs a test registers may hold references to its local variables, so they are
        // replaced with empty ones before the next test can start them.
        w32::RegisterProgram("rundll32.exe", {});
        w32::RegisterProgram("rundll.exe", {});
        UnregisterClassA("NetworkPanelTest", nullptr);
        DeployaidFixture::TearDown();
    }
    int (*removal_)(const char*, const char*) = nullptr;
};

TEST_F(NetcardTest, TheRemovalRunsWhileTheNetworkPanelIsHiddenAndThePanelIsClosedAfter) {
    std::string removalLine;
    // Starts as true, so the check below also fails if the removal program does not run.
    std::atomic<bool> panelVisibleDuringRemoval{true};
    w32::RegisterProgram("rundll32.exe", networkPanel);
    w32::RegisterProgram("rundll.exe", [&](const std::string& line) -> DWORD {
        removalLine = line;
        panelVisibleDuringRemoval = IsWindowVisible(panelWindow);
        return 0;
    });
    const int result = removal_("C:\\SETUP\\", "PCMCIA\\W362");
    // The removal program returned 0, so the non-zero result comes from the panel that had to be
    // closed.
    EXPECT_NE(result, 0) << "a Network window had to be closed";
    EXPECT_FALSE(panelVisibleDuringRemoval);
    // The folder is joined to cardstrip.dll as it stands, so the caller must pass it with its
    // closing backslash.
    EXPECT_EQ(removalLine, "rundll.exe C:\\SETUP\\cardstrip.dll,REMOVENETCARD PCMCIA\\W362");
    EXPECT_TRUE(panelClosed);
    const auto starts = w32::ProgramStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].commandLine, "rundll32.exe shell32.dll,Control_RunDLL netcpl.cpl");
}

TEST_F(NetcardTest, WithoutTheProgramsTheStartsAreRecordedAndFail) {
    // Neither program is registered here. The failed start of the panel does not stop the removal
    // from being tried, and both attempts are recorded with ran false.
    EXPECT_EQ(removal_("C:\\SETUP\\", "x"), ERROR_FILE_NOT_FOUND);
    const auto starts = w32::ProgramStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].program, "rundll32.exe");
    EXPECT_FALSE(starts[0].ran);
    EXPECT_EQ(starts[1].program, "rundll.exe");
    EXPECT_FALSE(starts[1].ran);

    w32::RegisterProgram("rundll.exe", [](const std::string&) -> DWORD { return 5; });
    EXPECT_EQ(removal_("C:\\SETUP\\", "x"), 5) << "no window to close: the exit code";
}

}  // namespace
