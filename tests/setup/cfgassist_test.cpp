// cfgassist loaded by its Windows name and called as the NT 4 setup script calls it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/kernel/modules.h"
#include "platform/win32/kernel/version.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/services.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/messages.h"
#include "platform/win32/user/responder.h"
#include "platform/win32/user/user.h"
#include "platform/win32/user/window_tree.h"

namespace {

using Export = int (*)(DWORD, LPSTR[], LPSTR*);
// The title by which the picture test finds the dialog, so it must match the one cfgassist gives
// its window.
constexpr char kCaption[] = "Orvek W362/W362 Wireless LAN Card Properties";

// What an export gives back: its return value and the text it points the caller to. The text is
// "(none)" if the export left that pointer null.
struct Answer {
    int result;
    std::string text;
};

// Loads cfgassist for each test and calls its exports by name with an argument count, an argument
// array and a place for the result text. Several tests expect the starting values 768 and 10, so
// what one test stores in the library must not reach the next.
class CfgassistTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
        w32::SetWindowsVersion(w32::WindowsNT4());
        w32::SetResponder(&responder_);
        // Keys a previous test queued but did not use would otherwise be taken by this test's
        // dialog.
        w32::ClearInput();
        library_ = LoadLibraryA("cfgassist.dll");
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        FreeLibrary(library_);
        // responder_ is a member of the fixture, so the layer must let go of it before the fixture
        // is destroyed.
        w32::SetResponder(nullptr);
    }

    // The arguments are taken by value because the exports want writable strings. They live until
    // the call returns, and the result is copied into the Answer before they go.
    Answer call(const char* name, std::vector<std::string> arguments = {}) {
        auto entry = reinterpret_cast<Export>(GetProcAddress(library_, name));
        EXPECT_NE(entry, nullptr) << name;
        std::vector<LPSTR> texts;
        for (std::string& a : arguments)
            texts.push_back(a.data());
        LPSTR result = nullptr;
        const int integer = entry(DWORD(texts.size()), texts.data(), &result);
        return {integer, result ? result : "(none)"};
    }
    std::string ioBase() { return call("GetIoBase").text; }
    std::string irq() { return call("GetIrq").text; }

    w32::RecordingResponder responder_;
    HMODULE library_ = nullptr;
};

TEST_F(CfgassistTest, TheDefaultsAre768And10AndTheDialogOpensOnThem) {
    EXPECT_EQ(ioBase(), "768");
    EXPECT_EQ(irq(), "10");
    EXPECT_EQ(call("GetFirmwareImage").text, "kran.bin");
    // The key is queued before the call because DisplayConfigDlg returns only once the dialog is
    // closed. Return takes the OK path with the entries the dialog opened on, and 0x300 is 768.
    w32::PressKey(VK_RETURN);
    const Answer shown = call("DisplayConfigDlg");
    EXPECT_EQ(shown.result, 1);
    EXPECT_EQ(shown.text, "CONTINUE");
    EXPECT_EQ(ioBase(), "768") << "the entry for 0x300 was selected";
    EXPECT_EQ(irq(), "10");
}

TEST_F(CfgassistTest, CancelGivesTheCurrentValuesAndOkTheChosenEntries) {
    // SetCurrentValues stores the values the dialog will open with. GetIoBase and GetIrq go on
    // giving the old texts until a dialog has ended, even if it was cancelled.
    EXPECT_EQ(call("SetCurrentValues", {"640", "5"}).text, "1");
    EXPECT_EQ(ioBase(), "768") << "the texts change with the dialog only";
    w32::PressKey(VK_ESCAPE);
    EXPECT_EQ(call("DisplayConfigDlg").text, "CANCEL");
    EXPECT_EQ(ioBase(), "640");
    EXPECT_EQ(irq(), "5");

    // Home picks the first I/O base, Tab moves to the IRQ box, Home picks its first entry and
    // Return accepts both.
    w32::PressKey(VK_HOME);
    w32::PressKey(VK_TAB);
    w32::PressKey(VK_HOME);
    w32::PressKey(VK_RETURN);
    EXPECT_EQ(call("DisplayConfigDlg").text, "CONTINUE");
    EXPECT_EQ(ioBase(), "576");
    EXPECT_EQ(irq(), "3");

    // OK changed the texts but not the stored values, so the IRQ box opens on 5 again and not on
    // the 3 chosen before; Down then gives 9.
    w32::PressKey(VK_END);
    w32::PressKey(VK_TAB);
    w32::PressKey(VK_DOWN);
    w32::PressKey(VK_RETURN);
    call("DisplayConfigDlg");
    EXPECT_EQ(ioBase(), "1472") << "the last entry, 0x5c0";
    EXPECT_EQ(irq(), "9") << "the entry after the selected 5";
}

TEST_F(CfgassistTest, AnIoBaseOffTheGridOpensOnTheFirstEntry) {
    // The entries run from 576 in steps of 64, so 700 falls between 640 and 704 and matches none.
    // The IRQ box also ends on its first entry, 3.
    call("SetCurrentValues", {"700", "7"});
    w32::PressKey(VK_RETURN);
    call("DisplayConfigDlg");
    EXPECT_EQ(ioBase(), "576");
    EXPECT_EQ(irq(), "3");
}

TEST_F(CfgassistTest, SetCurrentValuesTakesOneToThreeArguments) {
    // A fourth argument makes the call do nothing, though it still answers "1". The cancelled
    // dialog that follows would bring out any stored change.
    EXPECT_EQ(call("SetCurrentValues", {"640", "5", "card.bin", "extra"}).text, "1");
    w32::PressKey(VK_ESCAPE);
    call("DisplayConfigDlg");
    EXPECT_EQ(ioBase(), "768") << "four arguments change nothing";
    EXPECT_EQ(irq(), "10");
    EXPECT_EQ(call("GetFirmwareImage").text, "kran.bin");

    // With one argument just the I/O base is replaced; the IRQ keeps its 10.
    call("SetCurrentValues", {"832"});
    w32::PressKey(VK_ESCAPE);
    call("DisplayConfigDlg");
    EXPECT_EQ(ioBase(), "832");
    EXPECT_EQ(irq(), "10");

    EXPECT_EQ(call("SetCurrentValues", {"896", "11", "card.bin"}).result, 1);
    EXPECT_EQ(call("GetFirmwareImage").text, "card.bin");
    // The firmware name may have at most 15 characters: this one has 16 and is refused, and the
    // 15-character name below is accepted. GetFirmwareImage shows a new name at once, with no
    // dialog in between.
    const Answer tooLong = call("SetCurrentValues", {"640", "12", "sixteen-chars.bn"});
    EXPECT_EQ(tooLong.result, 0);
    EXPECT_EQ(tooLong.text, "0");
    EXPECT_EQ(call("GetFirmwareImage").text, "card.bin") << "the name that fits stays";
    EXPECT_EQ(call("SetCurrentValues", {"640", "12", "fifteen-chars.b"}).result, 1);
    EXPECT_EQ(call("GetFirmwareImage").text, "fifteen-chars.b");
    EXPECT_EQ(call("DebugPause").text, "1");
}

TEST_F(CfgassistTest, TheDialogAsAPersonSeesIt) {
    // DisplayConfigDlg blocks until the dialog closes, so it runs on a thread of its own while
    // this one looks at the window. The search tries 500 times, 10 ms apart, about five seconds in
    // all.
    std::thread script([&] { call("DisplayConfigDlg"); });
    HWND dialog = nullptr;
    for (int i = 0; i < 500 && !(dialog = FindWindowA(nullptr, kCaption)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(dialog, nullptr);
    // Once the dialog is shown its boxes hold their entries.
    for (int i = 0; i < 500 && SendDlgItemMessageA(dialog, 1002, CB_GETCOUNT, 0, 0) != 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Fifteen entries in steps of 64 reach from 0x240 (576) to 0x5c0 (576 + 14 * 64 = 1472). The
    // default 768 is therefore entry (768 - 576) / 64 = 3, as checked below.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1001, CB_GETCOUNT, 0, 0), 15);
    char first[16] = {};
    SendDlgItemMessageA(dialog, 1001, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "0x240");
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1001, CB_GETCURSEL, 0, 0), 3);
    std::filesystem::create_directories(W36X_PICTURE_DIR);
    EXPECT_TRUE(w32::SaveWindowPicture(dialog, W36X_PICTURE_DIR "/cfgassist_resources.png"));
    // Posting leaves the closing to the dialog's own thread. The join comes before irq(), so two
    // threads are not in the library at the same time.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    script.join();
    EXPECT_EQ(irq(), "10");
}

TEST_F(CfgassistTest, InstallSystemServiceNeedsThreeArgumentsAndTheInstallationPath) {
    Answer two = call("InstallSystemService", {"NW362", "W36x Service"});
    EXPECT_EQ(two.result, 0);
    EXPECT_EQ(two.text, "Dummy");
    // Enough arguments now, but BaseDirectory is not in the registry yet, so there is no folder to
    // build the service's path from.
    Answer noPath = call("InstallSystemService", {"NW362", "W36x Service", "nw362.exe"});
    EXPECT_EQ(noPath.result, 0);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvek\\W36x WLAN Card\\Installation", &key),
        ERROR_SUCCESS);
    // An array and not a pointer, so that sizeof counts the terminator that a REG_SZ value should
    // include.
    const char base[] = "C:\\Program Files\\W36x";
    RegSetValueExA(key, "BaseDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(base),
                   sizeof base);
    RegCloseKey(key);
    EXPECT_EQ(call("InstallSystemService", {"NW362", "W36x Service", "nw362.exe"}).result, 1);
    EXPECT_EQ(call("InstallSystemService", {"NW362", "W36x Service", "nw362.exe"}).result, 1)
        << "a service that exists is no failure";
    // With Windows 98 set the service manager cannot be opened, which brings the third message
    // box. The version is put back for the removal further down.
    w32::SetWindowsVersion(w32::Windows98());
    EXPECT_EQ(call("InstallSystemService", {"NW362", "W36x Service", "nw362.exe"}).result, 0);
    w32::SetWindowsVersion(w32::WindowsNT4());

    const auto boxes = responder_.message_boxes();
    // Five calls, three boxes: the two successful ones show none. The boxes come in the order of
    // the failures above.
    ASSERT_EQ(boxes.size(), 3u);
    const char* texts[] = {"Not enough actual parameters.",
                           "Cannot Find Orvek W362 Installation Path!",
                           "Can't open service manager."};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].text, texts[i]);
        EXPECT_EQ(boxes[i].caption, "InstallSystemService");
        EXPECT_EQ(boxes[i].owner, nullptr);
        EXPECT_EQ(boxes[i].buttons(), UINT(MB_OK));
    }

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NW362", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = sizeof type;
    RegQueryValueExA(key, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&type), &size);
    EXPECT_EQ(type, 0x110u);
    char text[300] = {};
    size = sizeof text;
    RegQueryValueExA(key, "ImagePath", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    // BaseDirectory, a backslash and the third argument make up the image path.
    EXPECT_STREQ(text, "C:\\Program Files\\W36x\\nw362.exe");
    size = sizeof text;
    RegQueryValueExA(key, "ObjectName", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    EXPECT_STREQ(text, "LocalSystem");
    RegCloseKey(key);

    // Removal takes the service's key with it, so a second removal finds nothing and returns 0.
    EXPECT_EQ(call("RemoveSystemService", {"NW362"}).result, 1);
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NW362", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(call("RemoveSystemService", {"NW362"}).result, 0);
}

TEST_F(CfgassistTest, MgboxShowsTheScriptsTrace) {
    // The argument becomes the text of the box, and the script gets the fixed answer "Dummy".
    EXPECT_EQ(call("MGBOX", {"step 3"}).text, "Dummy");
    const auto boxes = responder_.message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "step 3");
    EXPECT_EQ(boxes[0].caption, "INF Trace");
}

}  // namespace
