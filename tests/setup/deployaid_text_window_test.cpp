// The licence text of the installer's dialog: an edit control subclassed by SubclassWnd and
// asked by IsLastLineVisible, as the installer does.
#include <string>
#include <vector>

#include "platform/win32/user/controls.h"
#include "platform/win32/user/user.h"
#include "tests/setup/deployaid_fixture.h"

namespace {

struct Notification {
    WPARAM wparam;
    LPARAM lparam;
};
// A window procedure has no access to the fixture, so what it hears is kept here, and SetUp
// empties it for each test.
std::vector<Notification> notifications;

// Only records the commands. They still go on to the default procedure like other messages.
LRESULT installerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND)
        notifications.push_back({wparam, lparam});
    return DefWindowProcA(window, message, wparam, lparam);
}

class TextWindowTest : public test::DeployaidFixture {
  protected:
    void SetUp() override {
        DeployaidFixture::SetUp();
        WNDCLASSA c{};
        c.lpfnWndProc = installerProcedure;
        c.lpszClassName = "InstallerTest";
        RegisterClassA(&c);
        notifications.clear();
        installer_ = CreateWindowExA(0, "InstallerTest", "Setup", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                     300, nullptr, nullptr, nullptr, nullptr);
        // The parent must exist by now, as text() creates a child of installer_. The id 71 comes
        // back in the notifications.
        licence_ = text(71);
        subclass_ = exported<int (*)(HWND)>("SubclassWnd");
        lastLineVisible_ = exported<int (*)(HWND)>("IsLastLineVisible");
    }
    void TearDown() override {
        // Destroying the parent destroys its child edit controls too, which ends a subclassing
        // still in force. The class can be unregistered only once its window is gone.
        DestroyWindow(installer_);
        UnregisterClassA("InstallerTest", nullptr);
        DeployaidFixture::TearDown();
    }
    // For a child window the menu parameter carries the control's id. The height of 80 is small on
    // purpose: forty lines must not fit.
    HWND text(int id) {
        return CreateWindowExA(
            0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 10,
            10, 300, 80, installer_, reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    }

    HWND installer_ = nullptr;
    HWND licence_ = nullptr;
    int (*subclass_)(HWND) = nullptr;
    int (*lastLineVisible_)(HWND) = nullptr;
};

TEST_F(TextWindowTest, TheDialogHearsOfEveryKeyAndScrollAndTheTextIsNotSelectedOnFocus) {
    // Taken before the subclassing, as the baseline from which exactly one flag may disappear.
    const LRESULT plainCode = SendMessageA(licence_, WM_GETDLGCODE, 0, 0);
    ASSERT_NE(plainCode & DLGC_HASSETSEL, 0);
    ASSERT_EQ(subclass_(licence_), 1);
    // The text is empty, so neither the key nor the scroll changes it. The two EN_CHANGE commands
    // therefore come from the subclassing, not from an edit.
    SendMessageA(licence_, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(licence_, WM_VSCROLL, SB_PAGEDOWN, 0);
    ASSERT_EQ(notifications.size(), 2u);
    for (const Notification& n : notifications) {
        // The low word is the control's id and the high word the code: 71 and 0x0300 give
        // 0x03000047.
        EXPECT_EQ(n.wparam, MAKEWPARAM(71, EN_CHANGE));
        EXPECT_EQ(n.lparam, reinterpret_cast<LPARAM>(licence_));
    }
    EXPECT_EQ(SendMessageA(licence_, WM_GETDLGCODE, 0, 0), plainCode & ~DLGC_HASSETSEL);

    HWND other = text(72);
    const LONG_PTR otherProcedure = GetWindowLongPtrA(other, GWLP_WNDPROC);
    EXPECT_EQ(subclass_(other), 0) << "one window at a time";
    // A refused window must keep the procedure it had.
    EXPECT_EQ(GetWindowLongPtrA(other, GWLP_WNDPROC), otherProcedure);

    DestroyWindow(licence_);
    EXPECT_EQ(subclass_(other), 1) << "free again once the first is destroyed";
    DestroyWindow(other);
}

// Neither control is subclassed here: the question works on a plain edit control. Its answer is
// taken as zero or not zero, without relying on a particular number.
TEST_F(TextWindowTest, TheLastLineIsVisibleOnShortTextAndAtTheEndOfLongText) {
    SetWindowTextA(licence_, "Short licence.");
    EXPECT_NE(lastLineVisible_(licence_), 0);
    std::string lines;
    for (int i = 1; i <= 40; ++i)
        lines += "Clause " + std::to_string(i) + "\r\n";
    // Setting the text leaves the view at the top, so the end is out of sight until the scroll to
    // the bottom.
    SetWindowTextA(licence_, lines.c_str());
    EXPECT_EQ(lastLineVisible_(licence_), 0);
    SendMessageA(licence_, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_NE(lastLineVisible_(licence_), 0);
}

}  // namespace
