/*
 * Sets one Windows version after another in the w32 layer and checks the family ClassifyOs gives
 * for it. 98 and Me share a family, as do 2000 and XP, and NT 3 counts as NT 4.
 */
#include <gtest/gtest.h>

#include "platform/win32/windows.h"
#include "simlogon/auth/os_family.h"

namespace {

TEST(OsFamily, EachWindowsByItsPlatformAndVersion) {
    struct Case {
        const char* name;
        w32::WindowsVersion version;
        OsFamily family;
    };
    w32::WindowsVersion nt3 = w32::WindowsNT4();
    nt3.major = 3;
    nt3.extended_record = false;
    w32::WindowsVersion win32s = w32::Windows95();
    win32s.platform_id = VER_PLATFORM_WIN32s;
    const Case cases[] = {
        {"95 (basic record only)", w32::Windows95(), OS_FAMILY_WINDOWS_95},
        {"98", w32::Windows98(), OS_FAMILY_WINDOWS_98_ME},
        {"Me", w32::WindowsMe(), OS_FAMILY_WINDOWS_98_ME},
        {"NT 3 (basic record only)", nt3, OS_FAMILY_NT4},
        {"NT 4", w32::WindowsNT4(), OS_FAMILY_NT4},
        {"2000", w32::Windows2000(), OS_FAMILY_WINDOWS_2000},
        {"XP", w32::WindowsXP(), OS_FAMILY_WINDOWS_2000},
        {"another platform", win32s, OS_FAMILY_UNKNOWN},
    };
    // The version set here outlives the test, so it is put back at the end; EXPECT, unlike ASSERT,
    // lets the loop run on to that line after a mismatch.
    const w32::WindowsVersion before = w32::CurrentWindowsVersion();
    for (const Case& c : cases) {
        w32::SetWindowsVersion(c.version);
        EXPECT_EQ(ClassifyOs(), c.family) << c.name;
    }
    w32::SetWindowsVersion(before);
}

}  // namespace
