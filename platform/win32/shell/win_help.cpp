// WinHelpA: the request goes to the responder; with none there is no help viewer.
#include "platform/win32/shell/shell.h"
#include "platform/win32/user/responder.h"

BOOL WinHelpA(HWND window, LPCSTR help_file, UINT command, ULONG_PTR data) {
    if (command != HELP_QUIT && !help_file)
        return FALSE;
    w32::Responder* responder = w32::CurrentResponder();
    if (!responder)
        return FALSE;
    return responder->Help(w32::HelpRequest{window, help_file ? help_file : "", command, data});
}
