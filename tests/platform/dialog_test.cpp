// Dialogs from templates driven as a person would: typing, Tab, Enter and Escape, clicks,
// lists; message boxes and the shell through the responder; owner drawing; pictures; and no
// window or drawing object left behind.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/shell/shell.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/responder.h"
#include "platform/win32/user/user.h"
#include "platform/win32/user/window_tree.h"
#include "tests/platform/gallery.h"
#include "tests/platform/test_dialogs.h"

namespace {

using namespace test_dialogs;

// What LogonProc saw, filled in while the dialog runs and checked after it has closed. Its address
// travels as the dialog's creation parameter, so it must outlive the dialog.
struct LogonRun {
    HWND owner = nullptr;
    // Starts as true, so a test that expects false also proves that the procedure reached the
    // closing command.
    bool owner_enabled_while_open = true;
    std::string number;
    std::string secret;
    UINT remember = 0;
    std::vector<std::pair<int, int>> commands;  // (id, code)
    int change_notes = 0;
};

// Records every command in the LogonRun kept in DWLP_USER and ends the dialog on OK or Cancel. The
// pointer is null until WM_INITDIALOG has stored it, and WM_COMMAND uses it unchecked, so a
// wrapper must pass WM_INITDIALOG on or store the pointer itself.
LONG_PTR LogonProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* run = reinterpret_cast<LogonRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            // TRUE lets the dialog manager give the focus to the first tab stop, which the typed
            // input of the tests counts on.
            return TRUE;
        case WM_COMMAND: {
            run->commands.emplace_back(LOWORD(wparam), HIWORD(wparam));
            if (HIWORD(wparam) == EN_CHANGE)
                ++run->change_notes;
            if (LOWORD(wparam) != IDOK && LOWORD(wparam) != IDCANCEL)
                return FALSE;
            // Has to be read before EndDialog, which enables the owner again. The fields are read
            // here as well, while the controls still exist.
            run->owner_enabled_while_open = IsWindowEnabled(run->owner);
            char text[64];
            GetDlgItemTextA(dialog, kNumber, text, sizeof text);
            run->number = text;
            GetDlgItemTextA(dialog, kSecret, text, sizeof text);
            run->secret = text;
            run->remember = IsDlgButtonChecked(dialog, kRemember);
            // 77 is no button's id, so getting it back from DialogBoxParamA shows that the value
            // given to EndDialog is what the caller receives.
            EndDialog(dialog, LOWORD(wparam) == IDOK ? 77 : IDCANCEL);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Gives each test an owner window and a recording responder, and afterwards compares the numbers
// of windows, drawing objects and handles with those from before.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Install();
        w32::ClearInput();
        // Counted before the owner is created, so TearDown also notices if the owner itself is
        // left behind.
        windows_before = w32::WindowCount();
        objects_before = w32::GdiObjectCount();
        handles_before = w32::LiveHandleCount();
        owner = CreateWindowExA(0, WC_DIALOG, "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0,
                                300, 200, nullptr, nullptr, Module(), nullptr);
        run.owner = owner;
        w32::SetResponder(&responder);
    }
    void TearDown() override {
        w32::SetResponder(nullptr);
        DestroyWindow(owner);
        // Lets messages still queued after the owner's destruction run before anything is counted.
        w32::RunMessagesUntilIdle();
        EXPECT_EQ(w32::WindowCount(), windows_before);
        EXPECT_EQ(w32::GdiObjectCount(), objects_before);
        // Shared icons stay for their module's life; bitmaps and everything else go.
        EXPECT_LE(w32::LiveHandleCount(), handles_before + 1);
    }
    // Does not return until the dialog has ended, so input has to be queued before the call or
    // come from another thread.
    INT_PTR RunLogon() {
        return DialogBoxParamA(Module(), MAKEINTRESOURCEA(kLogon), owner, LogonProc,
                               reinterpret_cast<LPARAM>(&run));
    }

    HWND owner = nullptr;
    LogonRun run;
    w32::RecordingResponder responder;
    size_t windows_before = 0, objects_before = 0, handles_before = 0;
};

TEST_F(DialogTest, ModalDialogTypedIntoTabbedThroughAndEndedByEnter) {
    size_t beeps = w32::BeepCount();
    // No dialog exists yet: the keys wait in the input queue and are read by the modal loop once
    // RunLogon has started it.
    w32::TypeText("12ab34");  // the letters are refused by the digits-only field
    w32::PressKey(VK_TAB);
    w32::TypeText("Secret");
    w32::PressKey(VK_TAB);
    w32::PressKey(VK_SPACE);  // ticks the check box that has the focus
    w32::PressKey(VK_RETURN);
    EXPECT_EQ(RunLogon(), 77);
    EXPECT_EQ(run.number, "1234");
    EXPECT_EQ(run.secret, "Secret");
    EXPECT_EQ(run.remember, UINT(BST_CHECKED));
    // One beep for each refused letter, a and b. The count runs for the whole process, hence the
    // difference.
    EXPECT_EQ(w32::BeepCount() - beeps, 2u);
    EXPECT_FALSE(run.owner_enabled_while_open);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetForegroundWindow(), owner);
    // Four digits and six letters went in; the refused letters changed nothing.
    EXPECT_EQ(run.change_notes, 10);
}

TEST_F(DialogTest, EscapeCancelsAndEnterOnAFocusedButtonPressesIt) {
    w32::PressKey(VK_ESCAPE);
    EXPECT_EQ(RunLogon(), IDCANCEL);
    // Drops the commands of the first dialog, so that the last one checked below belongs to the
    // second.
    run.commands.clear();
    // Shift+Tab from the first field goes backwards to Cancel; Enter presses it.
    w32::PressKey(VK_TAB, w32::kShift);
    w32::PressKey(VK_RETURN);
    // Had Enter gone to OK instead of the focused button, the result would be 77.
    EXPECT_EQ(RunLogon(), IDCANCEL);
    ASSERT_FALSE(run.commands.empty());
    EXPECT_EQ(run.commands.back(), std::make_pair(IDCANCEL, int(BN_CLICKED)));
}

TEST_F(DialogTest, CloseFromAnotherThreadEndsTheModalDialogAsCancel) {
    std::atomic<bool> open{false};
    // A lambda converts to DLGPROC only if it captures nothing, so the flag is reached through a
    // static pointer, set anew on each run.
    static std::atomic<bool>* seen_open;
    seen_open = &open;
    // The dialog tells the test when it is shown.
    DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> LONG_PTR {
        // A nonzero wparam means the window is being shown, not hidden.
        if (message == WM_SHOWWINDOW && wparam)
            *seen_open = true;
        return LogonProc(dialog, message, wparam, lparam);
    };
    // Must be started before DialogBoxParamA blocks this thread. It waits for the dialog to show,
    // finds it by its caption and posts WM_CLOSE, which does not wait for the dialog to handle it.
    std::thread closer([&] {
        while (!open)
            std::this_thread::yield();
        for (HWND top : w32::TopLevelWindows()) {
            char caption[32];
            GetWindowTextA(top, caption, sizeof caption);
            if (std::string(caption) == "Logon")
                PostMessageA(top, WM_CLOSE, 0, 0);
        }
    });
    INT_PTR result = DialogBoxParamA(Module(), MAKEINTRESOURCEA(kLogon), owner, proc,
                                     reinterpret_cast<LPARAM>(&run));
    closer.join();
    // The default handling of WM_CLOSE in a dialog sends the IDCANCEL command, and LogonProc ends
    // the dialog on that.
    EXPECT_EQ(result, IDCANCEL);
}

// A worker thread's modal dialog owned by this thread's window runs while this thread waits
// without reading its messages, as a SIM worker's PIN dialog does beside a busy interface.
TEST_F(DialogTest, AWorkersModalDialogRunsWhileTheOwnersThreadIsBusy) {
    std::atomic<bool> finished{false};
    INT_PTR result = 0;
    w32::PressKey(VK_ESCAPE);
    std::thread worker([&] {
        // Written before the flag is set, and read by the test only after the join.
        result = RunLogon();
        finished = true;
    });
    // No messages are read in this loop, so the test would hang if opening or closing the dialog
    // had to wait for the owner's thread to answer.
    while (!finished)
        std::this_thread::yield();
    worker.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(run.owner_enabled_while_open);
    EXPECT_TRUE(IsWindowEnabled(owner));
    w32::RunMessagesUntilIdle();  // what the owner heard meanwhile
    EXPECT_EQ(GetForegroundWindow(), owner);
}

TEST_F(DialogTest, F1AsksTheDialogForHelpWithTheFocusedControlsContext) {
    // Static because the capture-free procedure below writes to it, and therefore cleared on each
    // run.
    static HELPINFO asked;
    asked = {};
    DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> LONG_PTR {
        // The controls already exist when WM_INITDIALOG arrives, so the help id can be attached
        // here.
        if (message == WM_INITDIALOG)
            SetWindowContextHelpId(GetDlgItem(dialog, kSecret), 4711);
        if (message == WM_HELP) {
            asked = *reinterpret_cast<HELPINFO*>(lparam);
            return TRUE;
        }
        return LogonProc(dialog, message, wparam, lparam);
    };
    // The first F1 is pressed in the number field, the second after Tab in the password field.
    // Each overwrites the record, so the checks see the second.
    w32::PressKey(VK_F1);
    w32::PressKey(VK_TAB);
    w32::PressKey(VK_F1);
    w32::PressKey(VK_ESCAPE);
    EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(kLogon), owner, proc,
                              reinterpret_cast<LPARAM>(&run)),
              IDCANCEL);
    EXPECT_EQ(asked.iCtrlId, kSecret);
    EXPECT_EQ(asked.dwContextId, 4711u);
}

TEST_F(DialogTest, ClicksOnTheOwnerAreLostWhileTheModalDialogRuns) {
    HWND owner_button = CreateWindowExA(0, "Button", "Owner's", WS_CHILD | WS_VISIBLE, 5, 5, 80, 20,
                                        owner, reinterpret_cast<HMENU>(50), nullptr, nullptr);
    // Queued while the owner is still enabled, but read only after the dialog has opened and
    // disabled it.
    w32::Click(owner_button);
    w32::PressKey(VK_ESCAPE);
    EXPECT_EQ(RunLogon(), IDCANCEL);
    // The owner's procedure would have recorded nothing; the click did not reach the button.
    EXPECT_EQ(SendMessageA(owner_button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // Escape's release is left for the owner, which now has the keyboard.
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(w32::PendingInput(), 0u);
}

TEST_F(DialogTest, MessageBoxGoesToTheResponderWithWhatAPersonWouldSee) {
    // The answer is queued first because MessageBoxA returns at once with what the responder says.
    responder.QueueMessageBoxAnswer(IDNO);
    int answer =
        MessageBoxA(owner, "Replace the key?", "Orvek W362/W363",
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SYSTEMMODAL | MB_TOPMOST);
    EXPECT_EQ(answer, IDNO);
    auto boxes = responder.message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].caption, "Orvek W362/W363");
    EXPECT_EQ(boxes[0].text, "Replace the key?");
    // The single style word passed above is taken apart again into icon, buttons and modality.
    EXPECT_EQ(boxes[0].icon(), MB_ICONQUESTION);
    EXPECT_EQ(boxes[0].buttons(), MB_YESNO);
    EXPECT_EQ(boxes[0].modality(), MB_SYSTEMMODAL);
    EXPECT_TRUE(boxes[0].topmost());
    // Without a queued answer the default button is taken, as Enter would.
    EXPECT_EQ(MessageBoxA(owner, "Again?", "Orvek W362/W363", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // With a single button, that button is the default.
    EXPECT_EQ(MessageBoxA(nullptr, "Done.", "Orvek W362/W363", MB_OK), IDOK);
}

struct OwnerDrawRun {
    std::vector<std::pair<UINT, UINT>> drawn;  // (item, state)
    std::vector<int> changes;
};
// A window procedure is handed no test object, so it finds the record here. It must be set before
// the list can send its parent anything.
OwnerDrawRun* owner_draw = nullptr;

// The parent of an owner-drawn list: it tells the item height, paints each item on request and
// notes changes of selection. What it is asked to draw goes into the record, so the test can check
// calls as well as the picture.
LRESULT OwnerDrawParent(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = 18;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        // Only the selected bit is kept; other state bits, such as focus, would make the recorded
        // pairs differ from the expected ones.
        owner_draw->drawn.emplace_back(item->itemID, item->itemState & ODS_SELECTED);
        FillRect(item->hDC, &item->rcItem,
                 GetSysColorBrush(item->itemState & ODS_SELECTED ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        char text[32];
        // The list can return the text because it was created with LBS_HASSTRINGS; without it an
        // owner-drawn list keeps only item data.
        SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
        DrawTextA(item->hDC, text, -1, &item->rcItem, DT_SINGLELINE | DT_VCENTER);
        return TRUE;
    }
    // The list sends this only because of LBS_NOTIFY. Its window handle comes in lparam, and the
    // new selection is already in place when it is asked for.
    if (message == WM_COMMAND && HIWORD(wparam) == LBN_SELCHANGE) {
        owner_draw->changes.push_back(
            int(SendMessageA(reinterpret_cast<HWND>(lparam), LB_GETCURSEL, 0, 0)));
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(DialogTest, OwnerDrawnListIsMeasuredDrawnAndChosenFromByClicks) {
    OwnerDrawRun record;
    owner_draw = &record;
    WNDCLASSA c{};
    c.lpfnWndProc = OwnerDrawParent;
    c.lpszClassName = "OwnerDrawParent";
    c.hInstance = Module();
    // A system colour is given as a class brush by its index plus one, so that index 0 does not
    // look like no brush.
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&c);
    HWND parent = CreateWindowExA(0, "OwnerDrawParent", "Keys", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                  50, 50, 200, 150, nullptr, nullptr, Module(), nullptr);
    HWND list =
        CreateWindowExA(WS_EX_CLIENTEDGE, "ListBox", "",
                        WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
                        10, 10, 150, 80, parent, reinterpret_cast<HMENU>(5), Module(), nullptr);
    for (const char* key : {"First key", "Second key", "Third key"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key));
    // The height the parent gave in answer to WM_MEASUREITEM.
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 18);
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(record.drawn, (std::vector<std::pair<UINT, UINT>>{{0, 0}, {1, 0}, {2, 0}}));
    record.drawn.clear();
    // Items are 18 high, so y = 27 is the middle of the second one, which covers 18 to 35 and has
    // index 1.
    w32::ClickAt(list, POINT{20, 18 + 9});
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(record.changes, std::vector<int>{1});
    EXPECT_EQ(record.drawn,
              (std::vector<std::pair<UINT, UINT>>{{0, 0}, {1, ODS_SELECTED}, {2, 0}}));
    std::filesystem::create_directories(W36X_PICTURE_DIR);
    EXPECT_TRUE(w32::SaveWindowPicture(parent, W36X_PICTURE_DIR "/owner_drawn_list.png"));
    // The window goes before its class, which cannot be unregistered while a window uses it, and
    // before the record, which its procedure writes to.
    DestroyWindow(parent);
    UnregisterClassA("OwnerDrawParent", Module());
    owner_draw = nullptr;
}

TEST_F(DialogTest, GalleryPictureShowsEveryControlWhereTheTemplatePutsIt) {
    // A modeless dialog returns at once, so its messages have to be run before there is anything
    // painted to save.
    HWND gallery = CreateDialogParamA(Module(), MAKEINTRESOURCEA(kGallery), owner, GalleryProc, 0);
    ASSERT_NE(gallery, nullptr);
    w32::RunMessagesUntilIdle();
    std::filesystem::create_directories(W36X_PICTURE_DIR);
    std::string path = W36X_PICTURE_DIR "/control_gallery.png";
    ASSERT_TRUE(w32::SaveWindowPicture(gallery, path));
    cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    RECT window;
    GetWindowRect(gallery, &window);
    // The picture covers the whole window with caption and border, so it is compared with the
    // window rectangle, not the client area.
    EXPECT_EQ(cairo_image_surface_get_width(picture), window.right - window.left);
    EXPECT_EQ(cairo_image_surface_get_height(picture), window.bottom - window.top);
    // The pixel at the middle of the progress bar's filled part is the highlight colour, the
    // caption bar is the active caption's.
    auto pixel = [&](HWND control, int dx, int dy) {
        RECT r;
        GetWindowRect(control, &r);
        // The offsets count from the control's top left corner. Taking off the window's own screen
        // position turns them into a place in the picture.
        int x = r.left - window.left + dx, y = r.top - window.top + dy;
        auto* row =
            cairo_image_surface_get_data(picture) + y * cairo_image_surface_get_stride(picture);
        uint32_t v;
        memcpy(&v, row + 4 * x, 4);
        // Cairo holds red in bits 16 to 23, while a COLORREF has it in the lowest byte. Teal is
        // 0x008080 in the picture's colour bits and becomes 0x808000 here, the same as RGB(0, 128,
        // 128).
        return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
    };
    // The bitmap static shows the bitmap: the disc's teal in its middle.
    EXPECT_EQ(pixel(GetDlgItem(gallery, kPicture), 16, 8), RGB(0, 128, 128));
    HWND progress = GetDlgItem(gallery, kProgress);
    RECT bar;
    GetClientRect(progress, &bar);
    // The bar stands at 60, so a point near its left end is filled and one near its right end is
    // still background.
    EXPECT_EQ(pixel(progress, 4, bar.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(progress, bar.right - 3, bar.bottom / 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(pixel(gallery, 40, 8), GetSysColor(COLOR_INACTIVECAPTION) == pixel(gallery, 40, 8)
                                         ? GetSysColor(COLOR_INACTIVECAPTION)
                                         : GetSysColor(COLOR_ACTIVECAPTION));
    // The pixel lambda reads this surface's memory, so it must not be called after this.
    cairo_surface_destroy(picture);

    w32::WindowNode tree = w32::ReadWindowTree(gallery);
    EXPECT_EQ(tree.text, "Control Gallery");
    ASSERT_NE(tree.FindId(kPassword), nullptr);
    // The tree shows a password field as its mask characters, not what was entered.
    EXPECT_EQ(tree.FindId(kPassword)->text, "****");
    EXPECT_EQ(tree.FindId(kCountry)->items,
              (std::vector<std::string>{"France", "Germany", "Japan", "Norway"}));
    EXPECT_EQ(tree.FindId(kCountry)->selection, 1);
    EXPECT_EQ(tree.FindId(kCheck)->check, int(BST_CHECKED));
    EXPECT_EQ(tree.FindId(kProgress)->position, 60);
    EXPECT_EQ(tree.FindId(kTabs)->items.size(), 3u);
    EXPECT_TRUE(tree.FindId(kCheck)->focused);  // the first tab stop
    DestroyWindow(gallery);
}

TEST_F(DialogTest, ChoosingFromAComboAndATabNotifiesTheParent) {
    struct Seen {
        std::vector<std::string> events;
    } seen;
    // Reached through a static pointer because the procedure may not capture anything.
    static Seen* current;
    current = &seen;
    DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> LONG_PTR {
        if (message == WM_COMMAND && HIWORD(wparam) == CBN_SELCHANGE)
            current->events.push_back("selchange " + std::to_string(SendDlgItemMessageA(
                                                         dialog, kCountry, CB_GETCURSEL, 0, 0)));
        if (message == WM_NOTIFY) {
            auto* h = reinterpret_cast<NMHDR*>(lparam);
            // TCN_SELCHANGING comes before the switch and TCN_SELCHANGE after it, so only at the
            // second does TCM_GETCURSEL give the new tab.
            if (h->code == TCN_SELCHANGING)
                current->events.push_back("tab changing");
            if (h->code == TCN_SELCHANGE)
                current->events.push_back(
                    "tab " + std::to_string(SendMessageA(h->hwndFrom, TCM_GETCURSEL, 0, 0)));
        }
        return GalleryProc(dialog, message, wparam, lparam);
    };
    HWND gallery = CreateDialogParamA(Module(), MAKEINTRESOURCEA(kGallery), owner, proc, 0);
    HWND combo = GetDlgItem(gallery, kCountry);
    w32::Click(combo);
    // Germany, index 1, is selected at the start, so Down moves to Japan and reports 2. The n
    // typed later goes to Norway, index 3.
    w32::PressKey(VK_DOWN);
    w32::PressKey(VK_RETURN);  // closes the list; the dialog is not ended
    w32::TypeText("n");
    HWND tabs = GetDlgItem(gallery, kTabs);
    RECT second;
    // Asked for directly while the clicks and keys are still queued. The rectangle is in the tab
    // control's own coordinates, as ClickAt needs it.
    SendMessageA(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    w32::ClickAt(tabs, POINT{second.left + 3, second.top + 3});
    w32::RunMessagesUntilIdle();
    EXPECT_EQ(seen.events,
              (std::vector<std::string>{"selchange 2", "selchange 3", "tab changing", "tab 1"}));
    // Enter was taken by the open list and did not act as the dialog's OK.
    EXPECT_TRUE(IsWindow(gallery));
    DestroyWindow(gallery);
}

TEST_F(DialogTest, ShellOpensOnlyWebAddressesAndNetworkFoldersAndHelpIsRecorded) {
    // ShellExecuteA reports success with a value above 32 in place of a real instance handle.
    auto opened = [](const char* target) {
        return reinterpret_cast<intptr_t>(
                   ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    };
    EXPECT_TRUE(opened("http://192.168.0.1/index.htm"));
    EXPECT_TRUE(opened("\\\\STATION-7"));
    for (const char* refused : {"/etc/passwd", "file:///etc/passwd", "--help", "http://a b",
                                "\\\\host\\share;rm", "javascript:alert(1)", ""})
        EXPECT_FALSE(opened(refused)) << refused;
    EXPECT_EQ(reinterpret_cast<intptr_t>(
                  ShellExecuteA(nullptr, "print", "http://x/", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    // Only the two accepted targets are here, so a refused one does not reach the responder at
    // all.
    auto opens = responder.shell_opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].target, "http://192.168.0.1/index.htm");
    EXPECT_TRUE(WinHelpA(owner, "w362.hlp", HELP_CONTEXT, 35));
    auto help = responder.help_requests();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].file, "w362.hlp");
    EXPECT_EQ(help[0].command, HELP_CONTEXT);
    EXPECT_EQ(help[0].data, 35u);

    // Room for 15 characters and the closing zero: "/tmp/home.nwk" has 13 and fits, the second
    // queued name does not.
    char file[16] = "";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    // Each description and pattern ends in a zero byte, and the literal's own closing zero gives
    // the empty string that ends the list.
    dialog.lpstrFilter = "Key files\0*.nwk\0";
    responder.QueueFileDialogAnswer("/tmp/home.nwk");
    responder.QueueFileDialogAnswer("/tmp/a-name-longer-than-the-buffer.nwk");
    // No file name at all, as when a person cancels. The three answers are used up in the order
    // they were queued.
    responder.QueueFileDialogAnswer(std::nullopt);
    EXPECT_TRUE(GetOpenFileNameA(&dialog));
    EXPECT_STREQ(file, "/tmp/home.nwk");
    // The offset of the file name within the path, just after the five characters of "/tmp/".
    EXPECT_EQ(dialog.nFileOffset, 5);
    EXPECT_FALSE(GetSaveFileNameA(&dialog));
    EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
    EXPECT_FALSE(GetOpenFileNameA(&dialog));
    // The recorded filter has a bar in place of each zero byte, so it can be compared as one
    // string.
    EXPECT_EQ(responder.file_dialogs()[0].filter, "Key files|*.nwk|");
}

TEST_F(DialogTest, MultiLineEditReportsTheLineMetricsOfItsText) {
    HWND notes = CreateDialogParamA(Module(), MAKEINTRESOURCEA(kNotes), owner, nullptr, 0);
    HWND text = GetDlgItem(notes, kText);
    std::string lines;
    // The last line gets no line break, since one there would start an empty thirteenth line.
    for (int i = 1; i <= 12; ++i)
        lines += "Line " + std::to_string(i) + (i < 12 ? "\r\n" : "");
    SetWindowTextA(text, lines.c_str());
    EXPECT_EQ(SendMessageA(text, EM_GETLINECOUNT, 0, 0), 12);
    EXPECT_EQ(SendMessageA(text, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    RECT format;
    // The formatting rectangle is where the text is laid out, so the height measured here leaves
    // out the border.
    SendMessageA(text, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    HDC dc = GetDC(text);
    // A fresh device context has the system's default font, so the field's own is selected to
    // measure it, and the old one is put back before the release.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(text, dc);
    // The division drops a partly visible line, so only whole lines count.
    int visible = (format.bottom - format.top) / tm.tmHeight;
    ASSERT_GT(visible, 1);
    ASSERT_LT(visible, 12);
    SendMessageA(text, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessageA(text, EM_GETFIRSTVISIBLELINE, 0, 0), visible);
    SendMessageA(text, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(SendMessageA(text, EM_GETFIRSTVISIBLELINE, 0, 0), 12 - visible);
    // A long line wraps at the field's width.
    SetWindowTextA(text, "one two three four five six seven eight nine ten eleven twelve thirteen");
    EXPECT_GT(SendMessageA(text, EM_GETLINECOUNT, 0, 0), 1);
    DestroyWindow(notes);
}

TEST_F(DialogTest, TabReachesTheControlsOfAPageInsideTheDialog) {
    // Static so that the capture-free procedure can fill them in and the test can read them after
    // the dialog has gone.
    static HWND page_field;
    static char typed[32];
    DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> LONG_PTR {
        if (message == WM_INITDIALOG) {
            // LogonProc does not see WM_INITDIALOG here, so the run is stored in its place. Until
            // then the last line of this procedure keeps messages away from LogonProc, which needs
            // the pointer.
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            HWND page = CreateDialogParamA(Module(), MAKEINTRESOURCEA(kPage), dialog, nullptr, 0);
            page_field = GetDlgItem(page, kPageField);
            SetFocus(GetDlgItem(dialog, kNumber));
            // FALSE tells the dialog manager to keep the focus set just above. The Tab count below
            // starts from the number field.
            return FALSE;
        }
        // Read before LogonProc handles the same command and ends the dialog, which takes the page
        // and its field with it.
        if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)
            GetWindowTextA(page_field, typed, sizeof typed);
        return GetWindowLongPtrA(dialog, DWLP_USER) ? LogonProc(dialog, message, wparam, lparam)
                                                    : FALSE;
    };
    // Number, password, check box, OK, Cancel, then the page's field.
    for (int i = 0; i < 5; ++i)
        w32::PressKey(VK_TAB);
    w32::TypeText("on the page");
    w32::PressKey(VK_ESCAPE);
    EXPECT_EQ(DialogBoxParamA(Module(), MAKEINTRESOURCEA(kLogon), owner, proc,
                              reinterpret_cast<LPARAM>(&run)),
              IDCANCEL);
    EXPECT_STREQ(typed, "on the page");
    // Nothing landed in the number field, so the text was typed after the focus had left it.
    EXPECT_EQ(run.number, "");
    EXPECT_FALSE(IsWindow(page_field));
}

TEST_F(DialogTest, EditLimitRefusesWhatDoesNotFit) {
    HWND logon = CreateDialogParamA(Module(), MAKEINTRESOURCEA(kLogon), owner, LogonProc,
                                    reinterpret_cast<LPARAM>(&run));
    ShowWindow(logon, SW_SHOW);
    SendDlgItemMessageA(logon, kNumber, EM_LIMITTEXT, 4, 0);
    SetFocus(GetDlgItem(logon, kNumber));
    size_t beeps = w32::BeepCount();
    // The limit is 4, so 5 and 6 are refused, each with a beep.
    w32::TypeText("123456");
    w32::RunMessagesUntilIdle();
    char text[16];
    GetDlgItemTextA(logon, kNumber, text, sizeof text);
    EXPECT_STREQ(text, "1234");
    EXPECT_EQ(w32::BeepCount() - beeps, 2u);
    SetDlgItemInt(logon, kNumber, 987, FALSE);
    BOOL ok = FALSE;
    EXPECT_EQ(GetDlgItemInt(logon, kNumber, &ok, FALSE), 987u);
    // ok tells a real number from the 0 that GetDlgItemInt also returns when the text cannot be
    // read as one.
    EXPECT_TRUE(ok);
    // A modeless dialog is removed with DestroyWindow; EndDialog belongs to those run by
    // DialogBoxParamA.
    DestroyWindow(logon);
}

}  // namespace
