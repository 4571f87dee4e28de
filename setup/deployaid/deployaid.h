// deployaid: the steps of the product's installer that its script language cannot take,
// called by export name. Every export answers 1 for success and 0 for failure, except
// StartMyService (0 when the start was accepted) and RemoveNetcardW9x (the removal program's
// exit code).
#pragma once

#include "platform/win32/win32_types.h"

#define DEPLOYAID_API extern "C" __attribute__((visibility("default")))

DEPLOYAID_API int InstallMyServiceKRAN();
DEPLOYAID_API int InstallMyServicekranman();
DEPLOYAID_API int UninstallService(const char* service);
DEPLOYAID_API int StartMyService(const char* service);
DEPLOYAID_API int CheckDriver();
DEPLOYAID_API int ChangeFileAttrs(const char* directory);
DEPLOYAID_API int RemoveDevice(const char* text);
DEPLOYAID_API int RemoveNetcardW9x(const char* directory, const char* text);
DEPLOYAID_API int ShowConfigDlgNT(HWND installer);
DEPLOYAID_API int SubclassWnd(HWND edit);
DEPLOYAID_API int IsLastLineVisible(HWND edit);
