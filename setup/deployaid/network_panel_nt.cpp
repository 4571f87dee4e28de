// ShowConfigDlgNT: on Windows NT 4, opens the Network control panel on its adapters page,
// selects the card and opens its properties for the user, in up to three attempts.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/win32/kernel/modules.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/kernel/system_time.h"
#include "platform/win32/process/processes.h"
#include "platform/win32/resources/resource_calls.h"
#include "platform/win32/user/controls.h"
#include "platform/win32/user/input.h"
#include "platform/win32/user/user.h"
#include "setup/deployaid/deployaid.h"

namespace {

constexpr int kAttempts = 3;
// Times are in milliseconds and the loop limits count periods: 10 looks of 200 ms give the panel
// about two seconds to appear.
constexpr DWORD kPeriod = 200;
constexpr DWORD kIdleTimeout = 120000;
constexpr int kPanelLooks = 10;
constexpr int kSelectionTries = 15;
constexpr DWORD kPropertiesPeriod = 500;
// 3600 periods of 500 ms leave the user about 30 minutes in the properties window.
constexpr int kPropertiesPeriods = 3600;
constexpr DWORD kEndPeriod = 180;
// 10000 periods of 180 ms, again about 30 minutes, for the panel's process to end.
constexpr int kEndPeriods = 10000;
constexpr int kAdapterList = 2012;
constexpr int kAdapterText = 2004;
constexpr int kPropertiesButton = 2003;
constexpr int kTextChars = 200;
constexpr UINT kRestartCaptionString = 5010;

// Takes every waiting message of the calling thread until the time is up.
void runMessages(DWORD milliseconds) {
    // The unsigned difference taken below stays right when the tick count wraps to zero, after
    // about 49.7 days.
    const DWORD start = GetTickCount();
    MSG msg;
    do {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Gives up the processor between rounds. The body runs at least once, so even a zero time
        // handles the messages already waiting.
        Sleep(10);
    } while (GetTickCount() - start < milliseconds);
}

// Empty for a null window or one without text; the terminator counts towards the limit, so at most
// 199 characters come back.
std::string textOf(HWND window) {
    char text[kTextChars + 1] = {};
    GetWindowTextA(window, text, kTextChars);
    return text;
}

// A control by its identifier among the window's children, else among all its descendants.
HWND controlOf(HWND window, int id) {
    if (!window)
        return nullptr;
    if (HWND direct = GetDlgItem(window, id))
        return direct;
    // GetDlgItem sees direct children only, while a property sheet keeps its controls inside page
    // dialogs. The search therefore goes depth first through each child.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND found = controlOf(child, id))
            return found;
    return nullptr;
}

// The prompt's title depends on the language of Windows, so it is read from the system's own
// library; the English text serves when the library or the string cannot be loaded.
std::string restartCaption() {
    std::string caption = "Network Settings Change";
    if (HMODULE netcfg = LoadLibraryA("netcfg.dll")) {
        char text[kTextChars + 1] = {};
        if (LoadStringA(netcfg, kRestartCaptionString, text, sizeof text) > 0)
            caption = text;
        FreeLibrary(netcfg);
    }
    return caption;
}

// Says No to the restart prompt at the front; the installer decides itself when to restart.
bool answerRestartPrompt(const std::string& caption) {
    const HWND front = GetForegroundWindow();
    // The title alone could belong to another window, so both a Yes and a No button must be there
    // too.
    if (!front || textOf(front) != caption || !controlOf(front, IDYES) || !controlOf(front, IDNO))
        return false;
    // Posted rather than sent, so a busy panel cannot block the installer. True means the answer
    // was queued, not that the prompt has closed.
    PostMessageA(front, WM_COMMAND, IDNO, 0);
    return true;
}

void dismiss(HWND window) {
    // The kind of window is not known here, so each usual way out is tried in turn; posts to a
    // window that has already gone simply fail.
    for (WPARAM command : {WPARAM(IDCANCEL), WPARAM(IDNO), WPARAM(IDOK)})
        PostMessageA(window, WM_COMMAND, command, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
}

// Topmost or not, without taking the activation from the panel's windows.
void setTopmost(HWND window, bool topmost) {
    SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void centre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // Half of what the window leaves free on each axis: 400 by 300 on a 1024 by 768 screen goes to
    // x = 312, y = 234.
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

// The process started here has one thread: its windows are that thread's.
bool belongsTo(HWND window, const PROCESS_INFORMATION& process) {
    return window && GetWindowThreadProcessId(window, nullptr) == process.dwThreadId;
}

// Down the adapter list until the selected entry names the card.
bool selectCard(HWND panel) {
    SetFocus(controlOf(panel, kAdapterList));
    for (int tries = 0; tries < kSelectionTries; ++tries) {
        // The text is read before a key is pressed, so the entry selected at the start is tested
        // too. Fifteen tries of 200 ms take about three seconds.
        std::string text = textOf(controlOf(panel, kAdapterText));
        // Makes the match independent of case. The unsigned parameter matters because toupper is
        // undefined for negative values, which accented characters can have as plain char.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        if (text.find("ORVEK W36") != std::string::npos)
            return true;
        w32::PressKey(VK_DOWN);
        // The panel takes the key on its own thread.
        runMessages(kPeriod);
    }
    return false;
}

// One try, from starting the control panel to its end. The destructor only closes the handles, it
// does not stop the process; the paths out of run take the installer's topmost state back.
class Attempt {
  public:
    explicit Attempt(HWND installer) : installer_(installer) {}
    ~Attempt() {
        if (process_.hProcess) {
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }

    bool run() {
        setTopmost(installer_, true);
        // Lets giveUp tell whether anything new has come to the front since the start.
        const HWND before = GetForegroundWindow();
        std::string command = "rundll32 shell32.dll,Control_RunDLL ncpa.cpl,,3";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_)) {
            // Leaves null handles, so the destructor has nothing to close.
            process_ = {};
            setTopmost(installer_, false);
            return false;
        }
        // Returns when the new process first waits for input, or after two minutes.
        WaitForInputIdle(process_.hProcess, kIdleTimeout);
        runMessages(kPeriod);
        // Read before the panel is looked for, because both giveUp and finish compare against it.
        caption_ = restartCaption();
        const HWND panel = waitForPanel();
        if (!panel) {
            giveUp(before);
            return false;
        }
        centre(panel);
        if (!selectCard(panel)) {
            dismiss(panel);
            setTopmost(installer_, false);
            return false;
        }
        // From here on the attempt counts as done, whether or not a properties window appears, so
        // no further one is started.
        showProperties(panel);
        finish(panel);
        return true;
    }

  private:
    HWND waitForPanel() {
        for (int look = 0; look < kPanelLooks; ++look) {
            runMessages(kPeriod);
            if (belongsTo(GetForegroundWindow(), process_))
                return GetForegroundWindow();
        }
        return nullptr;
    }

    void giveUp(HWND before) {
        const HWND front = GetForegroundWindow();
        // An unchanged front window means there is nothing to dismiss. Otherwise closing the new
        // one may bring up the restart prompt, which gets about two seconds to show.
        if (front != before) {
            dismiss(front);
            for (int look = 0; look < kPanelLooks; ++look) {
                runMessages(kPeriod);
                if (answerRestartPrompt(caption_))
                    break;
            }
        }
        setTopmost(installer_, false);
    }

    void showProperties(HWND panel) {
        // The click opens a dialog; sending it instead of posting could hold the installer here
        // until that dialog closes.
        PostMessageA(controlOf(panel, kPropertiesButton), BM_CLICK, 0, 0);
        HWND properties = nullptr;
        for (int look = 0; look < kPanelLooks && !properties; ++look) {
            runMessages(kPeriod);
            // Another window of the control panel's: the installer's own does not count.
            const HWND front = GetForegroundWindow();
            if (front != panel && belongsTo(front, process_))
                properties = front;
        }
        // The installer must not cover the properties while the user works in them; it goes back
        // on top once they are closed.
        setTopmost(installer_, false);
        if (properties) {
            BringWindowToTop(properties);
            for (int period = 0; period < kPropertiesPeriods && IsWindow(properties); ++period) {
                runMessages(kPropertiesPeriod);
                // Repaints what the properties window uncovers when it is moved.
                RedrawWindow(installer_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            }
        }
        setTopmost(installer_, true);
    }

    void finish(HWND panel) {
        // The panel normally returns to the front when its properties close. After about two
        // seconds the work goes on regardless.
        for (int look = 0; look < kPanelLooks && GetForegroundWindow() != panel; ++look)
            runMessages(kPeriod);
        PostMessageA(panel, WM_COMMAND, IDOK, 0);
        ShowWindow(panel, SW_HIDE);
        setTopmost(installer_, false);
        RedrawWindow(installer_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        for (int period = 0; period < kEndPeriods; ++period) {
            // A zero timeout only polls, so messages are still handled between looks. An
            // unanswered restart prompt could keep the process alive, hence the answer in each
            // round.
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0)
                break;
            runMessages(kEndPeriod);
            RedrawWindow(installer_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            answerRestartPrompt(caption_);
        }
    }

    HWND installer_;
    PROCESS_INFORMATION process_{};
    std::string caption_;
};

}  // namespace

int ShowConfigDlgNT(HWND installer) {
    // Each attempt is a temporary, so its handles are closed before the next one starts.
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (Attempt(installer).run())
            return 1;
    return 0;
}
