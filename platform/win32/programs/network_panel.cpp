/*
 * Imitates the adapters page of the Windows network control panel, as a program started through
 * rundll32 or rundll. The command line is checked first, then networkPanel builds the window and
 * runs the one message loop that serves the panel, its properties window and the restart prompt.
 * Cancel or closing the panel ends the loop with 0. OK swaps the panel for the prompt, whose
 * answer travels through restartAnswer into the quit message and so becomes the exit code.
 */
#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/process/processes.h"
#include "platform/win32/programs/windows_programs.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/registry_tree.h"
#include "platform/win32/user/controls.h"
#include "platform/win32/user/user.h"

namespace w32 {
namespace {

constexpr int kAdapterList = 2012;
constexpr int kAdapterText = 2004;
constexpr int kPropertiesButton = 2003;
constexpr char kPanelClass[] = "W32NetworkPanel";
constexpr char kPropertiesClass[] = "W32AdapterProperties";
constexpr char kPromptClass[] = "W32RestartPrompt";
constexpr char kNetworkCards[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

// The descriptions of the network cards, numbered as the panel shows them.
std::vector<std::string> networkCards() {
    std::vector<std::string> cards;
    for (const std::string& name : SubkeyNames(HKEY_LOCAL_MACHINE, kNetworkCards)) {
        HKEY card = nullptr;
        const std::string path = std::string(kNetworkCards) + "\\" + name;
        // A card that cannot be opened or has no description is skipped and uses up no number: if
        // the second of three keys lacks one, the list shows [1] and [2].
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &card) != ERROR_SUCCESS)
            continue;
        char description[256] = {};
        // One byte is held back, so a value stored without a terminator still ends at the
        // zero-filled last byte.
        DWORD size = sizeof description - 1;
        if (RegQueryValueExA(card, "Description", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(description), &size) == ERROR_SUCCESS)
            cards.push_back("[" + std::to_string(cards.size() + 1) + "] " + description);
        RegCloseKey(card);
    }
    return cards;
}

HWND child(HWND parent, const char* cls, const char* text, DWORD style, int id, int x, int y, int w,
           int h) {
    // For a child window the menu argument carries the control id, which the SendDlgItemMessageA
    // calls and WM_COMMAND then use.
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
}

void showSelected(HWND panel) {
    const LRESULT selected = SendDlgItemMessageA(panel, kAdapterList, LB_GETCURSEL, 0, 0);
    char text[256] = {};
    // With nothing selected the index is negative, and the empty text clears the line under the
    // list.
    if (selected >= 0)
        SendDlgItemMessageA(panel, kAdapterList, LB_GETTEXT, WPARAM(selected),
                            reinterpret_cast<LPARAM>(text));
    SetDlgItemTextA(panel, kAdapterText, text);
}

// The restart answer the panel ends with.
int restartAnswer = 0;

// The prompt stays in front until it is answered, as the system's restart prompt does.
constexpr UINT_PTR kFrontTimer = 1;
constexpr UINT kFrontMilliseconds = 100;

LRESULT promptProcedure(HWND prompt, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == kFrontTimer) {
        // Checked first so that a prompt already in front is not activated anew at each tick.
        if (GetForegroundWindow() != prompt)
            SetForegroundWindow(prompt);
        return 0;
    }
    if (message == WM_COMMAND && (LOWORD(wparam) == IDYES || LOWORD(wparam) == IDNO)) {
        KillTimer(prompt, kFrontTimer);
        // Stored before DestroyWindow, which sends WM_DESTROY before it returns; that branch posts
        // the answer as the quit code. A prompt destroyed without an answer posts the 0 set by
        // networkPanel.
        restartAnswer = LOWORD(wparam);
        DestroyWindow(prompt);
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(restartAnswer);
    return DefWindowProcA(prompt, message, wparam, lparam);
}

LRESULT propertiesProcedure(HWND properties, UINT message, WPARAM wparam, LPARAM lparam) {
    if ((message == WM_COMMAND && LOWORD(wparam) == IDOK) || message == WM_CLOSE) {
        // The owner has to be read while the window still exists.
        HWND panel = GetWindow(properties, GW_OWNER);
        DestroyWindow(properties);
        if (panel) {
            // Undoes the disabling in openProperties; without it the panel would take no more
            // input.
            EnableWindow(panel, TRUE);
            SetForegroundWindow(panel);
        }
        return 0;
    }
    return DefWindowProcA(properties, message, wparam, lparam);
}

void openProperties(HWND panel) {
    char text[256] = {};
    // The description comes from the text line that showSelected keeps in step with the list.
    GetDlgItemTextA(panel, kAdapterText, text, sizeof text);
    // For a popup the parent argument names the owner, which propertiesProcedure later finds with
    // GW_OWNER.
    HWND properties = CreateWindowExA(0, kPropertiesClass, "Adapter Properties",
                                      WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 300, 120, panel,
                                      nullptr, nullptr, nullptr);
    child(properties, "STATIC", text, 0, -1, 10, 10, 280, 20);
    child(properties, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 110, 60, 80, 24);
    // Disabling the panel makes the properties window modal without a message loop of its own.
    EnableWindow(panel, FALSE);
    SetForegroundWindow(properties);
}

void askRestart(HWND panel) {
    // Destroying the panel posts no quit message, so the loop in networkPanel runs on for the
    // prompt. The prompt has no owner, since the panel is gone.
    DestroyWindow(panel);
    HWND prompt = CreateWindowExA(0, kPromptClass, "Network Settings Change",
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 320, 110, nullptr,
                                  nullptr, nullptr, nullptr);
    child(prompt, "STATIC", "You must restart your computer before the new settings take effect.",
          0, -1, 10, 10, 300, 30);
    child(prompt, "BUTTON", "&Yes", WS_TABSTOP | BS_DEFPUSHBUTTON, IDYES, 70, 60, 80, 24);
    child(prompt, "BUTTON", "&No", WS_TABSTOP, IDNO, 170, 60, 80, 24);
    SetForegroundWindow(prompt);
    // Without a callback the ticks arrive as WM_TIMER in promptProcedure.
    SetTimer(prompt, kFrontTimer, kFrontMilliseconds, nullptr);
}

LRESULT panelProcedure(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case kAdapterList:
                    if (HIWORD(wparam) == LBN_SELCHANGE)
                        showSelected(panel);
                    return 0;
                case kPropertiesButton:
                    openProperties(panel);
                    return 0;
                case IDOK:
                    askRestart(panel);
                    return 0;
                case IDCANCEL:
                    DestroyWindow(panel);
                    // Posted here and not on WM_DESTROY, because askRestart destroys the panel too
                    // and still needs the loop.
                    PostQuitMessage(0);
                    return 0;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(panel);
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(panel, message, wparam, lparam);
}

void registerClasses() {
    for (auto [name, procedure] : {std::pair{kPanelClass, &panelProcedure},
                                   std::pair{kPropertiesClass, &propertiesProcedure},
                                   std::pair{kPromptClass, &promptProcedure}}) {
        WNDCLASSA c{};
        c.lpfnWndProc = procedure;
        c.lpszClassName = name;
        RegisterClassA(&c);
    }
}

// The adapters page of the network control panel; its exit code is the restart answer.
DWORD networkPanel() {
    registerClasses();
    // The variable outlives a run, so an earlier answer must be cleared.
    restartAnswer = 0;
    // Created without WS_VISIBLE, so the panel appears only when its controls are filled.
    HWND panel = CreateWindowExA(0, kPanelClass, "Network", WS_OVERLAPPEDWINDOW, 40, 40, 420, 300,
                                 nullptr, nullptr, nullptr, nullptr);
    child(panel, "STATIC", "Network Adapters:", 0, -1, 10, 10, 200, 20);
    HWND list = child(panel, "LISTBOX", "", WS_TABSTOP | WS_BORDER | LBS_NOTIFY, kAdapterList, 10,
                      32, 390, 120);
    for (const std::string& card : networkCards())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(card.c_str()));
    // Selecting by message sends no LBN_SELCHANGE, hence the direct call of showSelected below,
    // once the text control exists.
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    child(panel, "STATIC", "", 0, kAdapterText, 10, 160, 390, 20);
    child(panel, "BUTTON", "&Properties...", WS_TABSTOP, kPropertiesButton, 10, 190, 120, 24);
    child(panel, "BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 220, 230, 80, 24);
    child(panel, "BUTTON", "Cancel", WS_TABSTOP, IDCANCEL, 310, 230, 80, 24);
    showSelected(panel);
    // Ready for input: whoever waits for that may take the activation messages of the show.
    ProgramIdle();
    ShowWindow(panel, SW_SHOW);
    SetForegroundWindow(panel);
    SetFocus(list);
    MSG msg;
    // GetMessageA gives 0 for the quit message and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return DWORD(msg.wParam);
}

// rundll32 and rundll: "library,entry arguments" after the program's own name.
DWORD rundll(const std::string& commandLine) {
    const size_t space = commandLine.find(' ');
    const std::string call = space == std::string::npos ? "" : commandLine.substr(space + 1);
    char library[64] = {}, panel[64] = {};
    // For "rundll32.exe shell32.dll,Control_RunDLL ncpa.cpl,,0" the scan yields "shell32.dll" and
    // "ncpa.cpl", as the second field stops at a comma or space. The width 63 leaves room for the
    // terminator.
    if (std::sscanf(call.c_str(), "%63[^,],Control_RunDLL %63[^, ]", library, panel) == 2 &&
        strcasecmp(library, "shell32.dll") == 0 && strcasecmp(panel, "ncpa.cpl") == 0) {
        return networkPanel();
    }
    // The start itself has succeeded by now, so other calls show up only as exit code 1.
    return 1;
}

}  // namespace

// Must run before the first start of either name, which otherwise fails with ERROR_FILE_NOT_FOUND.
void InstallWindowsPrograms() {
    RegisterProgram("rundll32.exe", rundll);
    RegisterProgram("rundll.exe", rundll);
}

}  // namespace w32
