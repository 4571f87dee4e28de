// The shell's open, the help viewer and the common file dialogs. All of them go to the
// responder of platform/win32/user/responder.h when one is set.
#pragma once

#include "platform/win32/user/user.h"

// WinHelpA commands.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_FINDER = 0x000B;
constexpr UINT HELP_WM_HELP = 0x000C;

// ShellExecuteA answers above 32 for success, else one of these.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;  // pairs of texts, each ending in a zero, the list in two
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;  // in: the initial name; out: the chosen path
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPVOID lpfnHook;
    LPCSTR lpTemplateName;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

extern "C" {
W32API HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, int show);
W32API BOOL WinHelpA(HWND window, LPCSTR help_file, UINT command, ULONG_PTR data);
W32API BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog);
W32API BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog);
W32API DWORD CommDlgExtendedError();
}

namespace w32 {

// What the shell may open for the deliverables: a web address (http or https) and a
// network folder "\\name" (opened as smb://name). Anything else is refused.
W32API bool ShellMayOpen(const char* target);

}  // namespace w32
