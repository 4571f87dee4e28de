// The open and save dialogs: the responder chooses the path. A path longer than the caller's
// buffer fails with FNERR_BUFFERTOOSMALL, as on the platform.
#include <cstring>
#include <string>

#include "platform/win32/shell/shell.h"
#include "platform/win32/user/responder.h"

namespace {

constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
// Kept per thread, so a dialog on one thread does not disturb the error another is about to read.
thread_local DWORD last_error = 0;

// Each text gets a bar after it, the last included: "Text", "*.txt" becomes "Text|*.txt|". The
// empty text that closes the list ends the loop.
std::string Filter(LPCSTR filter) {
    std::string out;
    while (filter && *filter) {
        out += filter;
        out += '|';
        filter += strlen(filter) + 1;
    }
    return out;
}

BOOL Run(LPOPENFILENAMEA d, bool save) {
    // Cleared first, so FALSE with an error of 0 means that no path was chosen or no responder was
    // set.
    last_error = 0;
    if (!d || d->lStructSize != sizeof(OPENFILENAMEA)) {
        last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    w32::Responder* responder = w32::CurrentResponder();
    if (!responder)
        return FALSE;
    w32::FileDialogRequest request{save,
                                   d->hwndOwner,
                                   d->lpstrTitle ? d->lpstrTitle : "",
                                   Filter(d->lpstrFilter),
                                   d->lpstrInitialDir ? d->lpstrInitialDir : "",
                                   d->lpstrFile ? d->lpstrFile : "",
                                   d->lpstrDefExt ? d->lpstrDefExt : "",
                                   d->Flags};
    HWND top = d->hwndOwner ? GetAncestor(d->hwndOwner, GA_ROOT) : nullptr;
    // The owner's root window is disabled while the responder chooses. One that was disabled
    // already is left so afterwards.
    bool disable = top && IsWindowEnabled(top);
    if (disable)
        EnableWindow(top, FALSE);
    auto path = responder->FileDialog(request);
    if (disable)
        EnableWindow(top, TRUE);
    if (!path)
        return FALSE;
    // The terminator counts: a path of 9 characters needs nMaxFile of 10.
    if (!d->lpstrFile || path->size() + 1 > d->nMaxFile) {
        last_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    memcpy(d->lpstrFile, path->c_str(), path->size() + 1);
    size_t slash = path->find_last_of("/\\");
    d->nFileOffset = WORD(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = path->find_last_of('.');
    // A dot before the file name belongs to a folder. "/a.b/c.txt" gives offset 5 and extension 7,
    // while "/a.b/c" has its dot at 2, before offset 5, and gives 0.
    d->nFileExtension = WORD(dot == std::string::npos || dot < d->nFileOffset ? 0 : dot + 1);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA d) {
    return Run(d, false);
}
BOOL GetSaveFileNameA(LPOPENFILENAMEA d) {
    return Run(d, true);
}
// Reading does not clear the error; the thread's next dialog does.
DWORD CommDlgExtendedError() {
    return last_error;
}
