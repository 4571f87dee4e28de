// MessageBoxA: the responder answers. The owner is disabled while the box is up, as a modal
// box does on the platform, and the answer must be one of the box's buttons.
#include "platform/win32/user/responder.h"

namespace {

bool IsButtonOf(UINT buttons, int answer) {
    switch (buttons) {
        case MB_OK:
            return answer == IDOK;
        case MB_OKCANCEL:
            return answer == IDOK || answer == IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
        case MB_YESNOCANCEL:
            return answer == IDYES || answer == IDNO || answer == IDCANCEL;
        case MB_YESNO:
            return answer == IDYES || answer == IDNO;
        case MB_RETRYCANCEL:
            return answer == IDRETRY || answer == IDCANCEL;
        default:
            return false;
    }
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (owner && !IsWindow(owner))
        return 0;  // ERROR_INVALID_WINDOW_HANDLE
    w32::MessageBoxRequest request{owner, caption ? caption : "Error", text ? text : "", type};
    w32::Responder* responder = w32::CurrentResponder();
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    bool disable = top && IsWindowEnabled(top) && request.modality() != MB_TASKMODAL;
    if (disable)
        EnableWindow(top, FALSE);
    int answer = responder ? responder->MessageBox(request) : request.default_answer();
    if (disable)
        EnableWindow(top, TRUE);
    return IsButtonOf(request.buttons(), answer) ? answer : request.default_answer();
}
