// cfgassist: the Windows NT 4 setup script's helper library. Every export takes the argument
// count, the argument texts and a place for a pointer to its result text, which stays valid
// while the library is loaded; the integer result is 1 for success and 0 for failure.
#pragma once

#include "platform/win32/win32_types.h"

#define CFGASSIST_API extern "C" __attribute__((visibility("default")))

using ScriptExport = int (*)(DWORD count, LPSTR arguments[], LPSTR* result);

CFGASSIST_API int SetCurrentValues(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int DisplayConfigDlg(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int GetIoBase(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int GetIrq(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int GetFirmwareImage(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int DebugPause(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int InstallSystemService(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int RemoveSystemService(DWORD count, LPSTR arguments[], LPSTR* result);
CFGASSIST_API int MGBOX(DWORD count, LPSTR arguments[], LPSTR* result);
