/*
 * Finds and answers modal dialogs from a thread timer: a tick enumerates the top-level windows,
 * takes the visible ones of its own thread and tells a dialog's kind by the control it contains.
 * While it lives, the object is also the installed responder, so message boxes reach it and their
 * texts gather in the same outcome. It must be made and destroyed on the thread that runs the
 * dialogs, since the timer and the pointer its callback reads belong to that thread.
 */
#include "simlogon/tools/pin_dialog_answerer.h"

#include <cstdlib>
#include <cstring>

#include "chipcard/resources.h"
#include "chipcard/secret.h"
#include "platform/win32/windows.h"
#include "simlogon/tools/pin_source.h"

namespace w36xsim {
namespace {

constexpr UINT kLookEveryMs = 10;

// The answerer of the thread whose timer fires.
thread_local PinDialogAnswerer* current = nullptr;

// Sends the command a clicked button sends its parent, synchronously: the dialog has handled it
// when press returns.
void press(HWND dialog, int button) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(WORD(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The number that ends the dialog's "Attempts left: %d" line.
std::optional<int> attemptsShown(HWND dialog) {
    char line[128] = {};
    GetDlgItemTextA(dialog, chipcard::kAttemptsLine, line, sizeof line);
    const char* end = line + strlen(line);
    const char* digits = end;
    // Walks back over the trailing digits: "Attempts left: 2" gives 2, a line ending otherwise
    // gives none.
    while (digits > line && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    if (digits == end)
        return std::nullopt;
    return std::atoi(digits);
}

}  // namespace

PinDialogAnswerer::PinDialogAnswerer(PinReader readPin) : readPin_(std::move(readPin)) {
    current = this;
    previous_ = w32::CurrentResponder();
    w32::SetResponder(this);
    timer_ = SetTimer(nullptr, 0, kLookEveryMs, onTimer);
}

PinDialogAnswerer::~PinDialogAnswerer() {
    KillTimer(nullptr, timer_);
    w32::SetResponder(previous_);
    current = nullptr;
}

void PinDialogAnswerer::onTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (current)
        EnumWindows(onWindow, reinterpret_cast<LPARAM>(current));
}

BOOL PinDialogAnswerer::onWindow(HWND window, LPARAM self) {
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId() ||
        !IsWindowVisible(window))
        return TRUE;
    // FALSE ends the enumeration, so a tick answers at most one dialog.
    return reinterpret_cast<PinDialogAnswerer*>(self)->answer(window) ? FALSE : TRUE;
}

bool PinDialogAnswerer::answer(HWND window) {
    if (GetDlgItem(window, chipcard::kPinField)) {
        answerPin(window);
        return true;
    }
    if (GetDlgItem(window, chipcard::kPukField)) {
        outcome_.unblockAsked = true;
        press(window, IDCANCEL);
        return true;
    }
    if (GetDlgItem(window, chipcard::kOldPinField)) {
        press(window, IDCANCEL);
        return true;
    }
    return false;
}

void PinDialogAnswerer::answerPin(HWND dialog) {
    if (outcome_.asked) {
        outcome_.refused = true;
        outcome_.triesLeft = attemptsShown(dialog);
        press(dialog, IDCANCEL);
        return;
    }
    // Noted before the PIN is read, so the next PIN dialog counts as a refusal even though this
    // one is still being answered.
    outcome_.asked = true;
    char pin[kPinRoom];
    const bool given = readPin_(pin) && PinFits(pin);
    if (given)
        SetDlgItemTextA(dialog, chipcard::kPinField, pin);
    // The local copy goes on both paths, before either button is pressed.
    chipcard::Overwrite(pin, sizeof pin, 0);
    if (!given) {
        outcome_.notGiven = true;
        press(dialog, IDCANCEL);
        return;
    }
    press(dialog, IDOK);
}

int PinDialogAnswerer::MessageBox(const w32::MessageBoxRequest& request) {
    outcome_.messages.push_back(request.text);
    return IDOK;  // every box of the PIN operations has OK only
}

std::optional<std::string> PinDialogAnswerer::FileDialog(const w32::FileDialogRequest&) {
    return std::nullopt;
}

bool PinDialogAnswerer::Help(const w32::HelpRequest&) {
    return false;
}

bool PinDialogAnswerer::ShellOpen(const w32::ShellOpenRequest&) {
    return false;
}

}  // namespace w36xsim
