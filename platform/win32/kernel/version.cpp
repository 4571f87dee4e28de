/*
 * Keeps the reported Windows version in one process-wide setting and answers GetVersionExA from
 * it. The setting is copied in and out under its mutex, and GetVersionExA works from a single
 * copy, so a concurrent change cannot mix the fields of two versions.
 */
#include "platform/win32/kernel/version.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/kernel/last_error.h"

namespace w32 {
namespace {

// Major goes in the top byte, minor in the next and the build in the low word: 4, 10, 1998 gives
// 0x040A07CE.
constexpr DWORD NineXBuild(DWORD major, DWORD minor, DWORD build) {
    return major << 24 | minor << 16 | build;
}

// Holds a function, not a WindowsVersion, so that the table can be constexpr although a version
// contains a std::string.
struct NamedVersion {
    const char* name;
    WindowsVersion (*version)();
};

constexpr NamedVersion kNamedVersions[] = {
    {"95", Windows95},   {"98", Windows98},     {"me", WindowsMe},
    {"nt4", WindowsNT4}, {"2000", Windows2000}, {"xp", WindowsXP},
};

WindowsVersion StartVersion() {
    // Case does not matter; an unset or unknown name falls through to Windows 2000.
    const char* chosen = std::getenv("W36X_WINDOWS_VERSION");
    for (const NamedVersion& named : kNamedVersions) {
        if (chosen && strcasecmp(chosen, named.name) == 0)
            return named.version();
    }
    return Windows2000();
}

struct VersionSetting {
    std::mutex lock;
    WindowsVersion version = StartVersion();
};

VersionSetting& Setting() {
    // Built on the first call, so later changes to the environment variable have no effect.
    static VersionSetting setting;
    return setting;
}

}  // namespace

WindowsVersion Windows95() {
    return {VER_PLATFORM_WIN32_WINDOWS, 4, 0, NineXBuild(4, 0, 950), "", 0, false};
}
WindowsVersion Windows98() {
    return {VER_PLATFORM_WIN32_WINDOWS, 4, 10, NineXBuild(4, 10, 1998), "", 0, false};
}
WindowsVersion WindowsMe() {
    return {VER_PLATFORM_WIN32_WINDOWS, 4, 90, NineXBuild(4, 90, 3000), "", 0, false};
}
WindowsVersion WindowsNT4() {
    return {VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6", 6, true};
}
WindowsVersion Windows2000() {
    return {VER_PLATFORM_WIN32_NT, 5, 0, 2195, "Service Pack 4", 4, true};
}
WindowsVersion WindowsXP() {
    return {VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2", 2, true};
}

void SetWindowsVersion(const WindowsVersion& version) {
    VersionSetting& s = Setting();
    std::lock_guard guard(s.lock);
    s.version = version;
}

WindowsVersion CurrentWindowsVersion() {
    VersionSetting& s = Setting();
    std::lock_guard guard(s.lock);
    return s.version;
}

}  // namespace w32

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    w32::WindowsVersion version = w32::CurrentWindowsVersion();
    DWORD size = info ? info->dwOSVersionInfoSize : 0;
    bool extended = size == sizeof(OSVERSIONINFOEXA);
    // Size 148 passes for all versions, 156 only with extended_record: with Windows 98 set, 156
    // fails just as 100 would.
    if (!info || (size != sizeof(OSVERSIONINFOA) && !(extended && version.extended_record))) {
        SetLastError(info ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = version.platform_id;
    // Clearing all 128 bytes and copying at most 127 keeps the text terminated.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::strncpy(info->szCSDVersion, version.service_pack.c_str(), sizeof info->szCSDVersion - 1);
    if (extended) {
        // The size the caller stated is what shows that the record is the larger type.
        auto* ex = static_cast<OSVERSIONINFOEXA*>(info);
        ex->wServicePackMajor = version.service_pack_major;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = 1;  // a workstation
        ex->wReserved = 0;
    }
    return TRUE;
}
