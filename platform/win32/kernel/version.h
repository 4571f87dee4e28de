// The Windows version the layer reports: a setting, so that tests and the lab choose the family
// the user-mode code sees. The default is Windows 2000; $W36X_WINDOWS_VERSION ("95", "98", "me",
// "nt4", "2000", "xp") chooses another at start.
#pragma once

#include <string>

#include "platform/win32/win32_types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

// The basic record's fields, then these.
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

namespace w32 {

struct WindowsVersion {
    DWORD platform_id;
    DWORD major;
    DWORD minor;
    DWORD build;  // on Windows 95/98/Me the low word; the high word then holds major and minor
    std::string service_pack;  // "Service Pack 6"
    WORD service_pack_major;
    // Whether the 156-byte record is answered (not on Windows 95/98/Me, nor on NT 4 before
    // Service Pack 6).
    bool extended_record;
};

// Windows 95, 98, Me, NT 4 (Service Pack 6), 2000 (Service Pack 4), XP.
W32API WindowsVersion Windows95();
W32API WindowsVersion Windows98();
W32API WindowsVersion WindowsMe();
W32API WindowsVersion WindowsNT4();
W32API WindowsVersion Windows2000();
W32API WindowsVersion WindowsXP();

W32API void SetWindowsVersion(const WindowsVersion& version);
W32API WindowsVersion CurrentWindowsVersion();

}  // namespace w32

extern "C" {
// Fills a record whose dwOSVersionInfoSize is 148 or 156 (the latter only where the version
// answers it); any other size fails with ERROR_INSUFFICIENT_BUFFER.
W32API BOOL GetVersionExA(LPOSVERSIONINFOA info);
}
