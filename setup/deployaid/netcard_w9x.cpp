// RemoveNetcardW9x: the installer's removal library takes the card's network entries out on
// Windows 9x, run through rundll while the Network control panel, opened beside it, is kept
// out of sight.
#include <string>

#include "platform/win32/files/file_search.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/process/processes.h"
#include "platform/win32/user/user.h"
#include "setup/deployaid/deployaid.h"

namespace {

constexpr int kForegroundLooks = 500;
constexpr DWORD kLookMilliseconds = 10;

std::string windowsDirectory() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

// Starts the program; with wait, waits for it and answers its exit code. The start's error
// when it did not start.
DWORD run(const std::string& program, std::string commandLine, bool wait) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return GetLastError();
    }
    DWORD exitCode = 0;
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// The first window other than before to come to the front within five seconds, hidden.
HWND hideNextForeground(HWND before) {
    for (int look = 0; look < kForegroundLooks; ++look) {
        const HWND now = GetForegroundWindow();
        if (now != before) {
            ShowWindow(now, SW_HIDE);
            return now;
        }
        Sleep(kLookMilliseconds);
    }
    return nullptr;
}

}  // namespace

int RemoveNetcardW9x(const char* directory, const char* text) {
    const HWND before = GetForegroundWindow();
    const std::string windows = windowsDirectory();
    // Without a control panel started there is no window to wait for.
    const bool panelStarted = run(windows + "\\rundll32.exe",
                                  "rundll32.exe shell32.dll,Control_RunDLL netcpl.cpl", false) == 0;
    const HWND hidden = panelStarted ? hideNextForeground(before) : nullptr;
    const DWORD exitCode = run(windows + "\\rundll.exe",
                               std::string("rundll.exe ") + (directory ? directory : "") +
                                   "cardstrip.dll,REMOVENETCARD " + (text ? text : ""),
                               true);
    if (!hidden)
        return int(exitCode);
    ShowWindow(hidden, SW_SHOWNORMAL);
    SendMessageA(hidden, WM_CLOSE, 0, 0);
    RedrawWindow(GetDesktopWindow(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return exitCode != 0 ? int(exitCode) : 1;
}
