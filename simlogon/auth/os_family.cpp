/*
 * Maps the version record's platform and version numbers to a family.
 */
#include "simlogon/auth/os_family.h"

#include "platform/win32/windows.h"

OsFamily ClassifyOs() {
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info))) {
        // The size field tells the system which record it is given, so the retry starts from a
        // cleared record with the basic size.
        info = {};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)))
            return OS_FAMILY_UNKNOWN;
    }
    switch (info.dwPlatformId) {
        case VER_PLATFORM_WIN32_WINDOWS:
            // Windows 95 reports version 4.0, while 98 and Me report 4.10 and 4.90.
            return info.dwMinorVersion == 0 ? OS_FAMILY_WINDOWS_95 : OS_FAMILY_WINDOWS_98_ME;
        case VER_PLATFORM_WIN32_NT:
            return info.dwMajorVersion < 5 ? OS_FAMILY_NT4 : OS_FAMILY_WINDOWS_2000;
        default:
            return OS_FAMILY_UNKNOWN;
    }
}
