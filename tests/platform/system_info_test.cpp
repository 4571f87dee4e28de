/*
 * Checks the clock, version, folder and module calls after fixing the process-wide settings they
 * answer from: a manual clock, a chosen Windows version, folder mappings and the module folder.
 * Such settings outlast a test, so the fixtures restore the defaults in TearDown, and tests
 * without a fixture that change the folders reset them at their end. The path tests map drive C:
 * to a temporary directory and compare the real paths that Windows paths turn into.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/win32/kernel/clock.h"
#include "platform/win32/windows.h"

namespace fs = std::filesystem;

namespace {

// 2026-12-18 21:09:03.456789 UTC, a Friday.
constexpr int64_t kFriday = 1'797'628'143'456'789;

// The clock stands still at kFriday until AdvanceClock moves it, which is why the tests can
// compare times for equality.
class ManualTime : public ::testing::Test {
  protected:
    void SetUp() override { w32::UseManualClock(kFriday); }
    void TearDown() override { w32::UseRealClock(); }
};

TEST_F(ManualTime, SystemTimeIsUtcToTheMillisecondAndStepsWithTheClock) {
    SYSTEMTIME t{};
    GetSystemTime(&t);
    // SYSTEMTIME is eight WORDs without padding, so it can be compared as bytes. The weekday
    // stands third, before the day of the month, and counts from Sunday as 0, so Friday is 5. The
    // fraction .456789 is cut to 456 milliseconds.
    const WORD expected[] = {2026, 12, 5, 18, 21, 9, 3, 456};
    EXPECT_EQ(std::memcmp(&t, expected, sizeof t), 0)
        << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":" << t.wMinute << ":"
        << t.wSecond << "." << t.wMilliseconds << " day " << t.wDayOfWeek;

    FILETIME file{};
    GetSystemTimeAsFileTime(&file);
    uint64_t units = uint64_t(file.dwHighDateTime) << 32 | file.dwLowDateTime;
    // FILETIME counts units of 100 nanoseconds from 1601, and kFriday counts microseconds from
    // 1970. The sum adds the 11,644,473,600 seconds between the two, and the factor 10 turns
    // microseconds into units.
    EXPECT_EQ(units, uint64_t(kFriday + 11'644'473'600'000'000) * 10);

    DWORD ticks = GetTickCount();
    // The step is in milliseconds: 3.456 seconds plus 1.5 gives 4.956, hence second 4 and
    // millisecond 956 below.
    w32::AdvanceClock(1500);
    EXPECT_EQ(GetTickCount(), ticks + 1500);
    GetSystemTime(&t);
    EXPECT_EQ(t.wSecond, 4);
    EXPECT_EQ(t.wMilliseconds, 956);
}

TEST_F(ManualTime, LocalTimeFollowsTheTimeZone) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the text that getenv pointed to.
    std::string restore = saved ? saved : "";
    // POSIX counts hours west of Greenwich as positive, so the minus sign puts local time ahead
    // and 21:09 reads as 22:09.
    setenv("TZ", "UTC-1", 1);  // one hour east of UTC
    tzset();
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // Put back before the expectations are checked. A TZ that was not set is removed, since an
    // empty one does not mean the same as none.
    if (saved)
        setenv("TZ", restore.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(local.wHour, 22);
    EXPECT_EQ(local.wMinute, 9);
    EXPECT_EQ(local.wMilliseconds, 456);
}

TEST(Process, IdIsTheProcesses) {
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
}

class VersionFamilies : public ::testing::Test {
  protected:
    void TearDown() override { w32::SetWindowsVersion(w32::Windows2000()); }
};

TEST_F(VersionFamilies, EachFamilyAnswersItsNumbersAndTheRecordsItKnows) {
    // For 95, 98 and Me the build number carries the version in its high word: 0x040A07CE is major
    // 4, minor 10 and build 0x07CE, or 1998. The NT rows hold the plain build number.
    const struct {
        const char* name;
        w32::WindowsVersion (*version)();
        DWORD platform, major, minor, build;
        bool extended;
        const char* windows_directory;
        const char* system_directory;
    } families[] = {
        {"95", w32::Windows95, 1, 4, 0, 0x040003B6, false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"},
        {"98", w32::Windows98, 1, 4, 10, 0x040A07CE, false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"},
        {"Me", w32::WindowsMe, 1, 4, 90, 0x045A0BB8, false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"},
        {"NT 4", w32::WindowsNT4, 2, 4, 0, 1381, true, "C:\\WINNT", "C:\\WINNT\\system32"},
        {"2000", w32::Windows2000, 2, 5, 0, 2195, true, "C:\\WINNT", "C:\\WINNT\\system32"},
        {"XP", w32::WindowsXP, 2, 5, 1, 2600, true, "C:\\WINNT", "C:\\WINNT\\system32"},
    };
    for (const auto& f : families) {
        SCOPED_TRACE(f.name);
        w32::SetWindowsVersion(f.version());
        OSVERSIONINFOEXA ex{};
        ex.dwOSVersionInfoSize = sizeof ex;
        // One function serves both records and tells them apart by the size field. The extended
        // record is answered for NT 4, 2000 and XP and refused for the others, while the basic one
        // below works for all six.
        EXPECT_EQ(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)), f.extended);
        OSVERSIONINFOA basic{};
        basic.dwOSVersionInfoSize = sizeof basic;
        ASSERT_TRUE(GetVersionExA(&basic));
        EXPECT_EQ(basic.dwPlatformId, f.platform);
        EXPECT_EQ(basic.dwMajorVersion, f.major);
        EXPECT_EQ(basic.dwMinorVersion, f.minor);
        EXPECT_EQ(basic.dwBuildNumber, f.build);
        if (f.extended) {
            EXPECT_EQ(ex.dwMajorVersion, f.major);
            // The text Service Pack and the space after it take 13 characters, so the number
            // starts at offset 13.
            EXPECT_EQ(ex.wServicePackMajor, std::atoi(ex.szCSDVersion + 13));
        }
        char directory[64] = {};
        EXPECT_EQ(GetWindowsDirectoryA(directory, sizeof directory), strlen(f.windows_directory));
        EXPECT_STREQ(directory, f.windows_directory);
        EXPECT_EQ(GetSystemDirectoryA(directory, sizeof directory), strlen(f.system_directory));
        EXPECT_STREQ(directory, f.system_directory);
    }
}

TEST_F(VersionFamilies, ARecordOfAnotherSizeIsRefused) {
    // The two records are 148 and 156 bytes long. Apart from 0, the sizes tried lie one below the
    // smaller, between the two and one above the larger; a refusal leaves the record unfilled.
    for (DWORD size : {0u, 147u, 152u, 157u}) {
        SCOPED_TRACE(size);
        OSVERSIONINFOEXA info{};
        info.dwOSVersionInfoSize = size;
        EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(info.dwMajorVersion, 0u);
    }
}

// C:\SYS has 6 characters and needs 7 with its terminator. A buffer that is too small stays
// untouched and the answer is 7, while a success answers 6 without the terminator, so a caller can
// tell them apart by comparing the result with the size it passed.
TEST(Folders, ADirectoryThatDoesNotFitGivesTheSizeItNeeds) {
    w32::SetSystemDirectory("C:\\SYS");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetSystemDirectoryA(buffer, 6), 7u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(GetSystemDirectoryA(buffer, 7), 6u);
    EXPECT_STREQ(buffer, "C:\\SYS");
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), 7u);
    w32::ResetFolders();
}

class MappedDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        drive_ = fs::temp_directory_path() / ("w32_drive_" + std::to_string(getpid()));
        // Only a name beside the drive directory: the folder is not created, so the paths mapped
        // to it are formed without its existence.
        modules_ = drive_.string() + "_modules";
        fs::create_directories(drive_ / "WINNT" / "System32" / "Drivers");
        std::ofstream(drive_ / "WINNT" / "System32" / "Drivers" / "kran.sys") << "driver";
        // The second mapping lies inside the first and has to win for paths below it. It is
        // written in lower case with a trailing backslash, whereas the tests ask for C:\W36x.
        w32::SetFolderMappings({{"C:\\", drive_.string()}, {"c:\\w36x\\", modules_}});
    }
    void TearDown() override {
        w32::ResetFolders();
        fs::remove_all(drive_);
    }
    fs::path drive_;
    std::string modules_;
};

// Parts that exist take the case found on disk, and parts that do not keep the case they were
// given.
TEST_F(MappedDrive, WindowsPathsBecomePathsBelowTheirMappedFolder) {
    const std::string d = drive_.string();
    // A path without a drive is taken from C:, and .. at the root stays at the root. The dots are
    // resolved before a mapping is chosen, so WINNT\..\..\W36x ends up in the module folder.
    // W36xOther only begins like a mapped folder and stays on the drive.
    const struct {
        const char* windows;
        std::string real;
    } cases[] = {
        {"C:\\WINNT\\system32\\DRIVERS\\KRAN.SYS", d + "/WINNT/System32/Drivers/kran.sys"},
        {"c:/winnt/SYSTEM32/drivers/kran.sys", d + "/WINNT/System32/Drivers/kran.sys"},
        {"\\WINNT\\.\\System32\\", d + "/WINNT/System32"},
        {"C:\\", d},
        {"C:\\New Folder\\File.txt", d + "/New Folder/File.txt"},
        {"C:\\..\\..\\etc\\passwd", d + "/etc/passwd"},
        {"C:\\WINNT\\..\\..\\W36x\\linkview.dll", modules_ + "/linkview.dll"},
        {"C:\\W36x", modules_},
        {"C:\\W36xOther", d + "/W36xOther"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(w32::RealPath(c.windows), c.real);
    }
}

// Covers relative and empty paths, an unmapped drive, device and network paths, and C:WINNT, which
// is relative to the current directory of its drive.
TEST_F(MappedDrive, OtherKindsOfPathHaveNoRealPath) {
    for (const char* path : {"WINNT\\system32", "", "D:\\WINNT", "\\\\.\\kranman",
                             "\\\\server\\share\\file", "C:WINNT"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(w32::RealPath(path), std::nullopt);
    }
    EXPECT_EQ(w32::RealPath(nullptr), std::nullopt);
    // New mappings replace the old ones, so with only C:\W36x left, the rest of the drive has no
    // real path.
    w32::SetFolderMappings({{"C:\\W36x", modules_}});
    EXPECT_EQ(w32::RealPath("C:\\WINNT"), std::nullopt);
}

TEST(FolderModules, ALibraryIsLoadedFromTheModuleFolderByItsWindowsPath) {
    HMODULE module = LoadLibraryA("C:\\W36x\\W32TestModule.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    // A loaded module is found by its bare name, without folder or extension and in any case.
    EXPECT_EQ(GetModuleHandleA("w32testmodule"), module);
    EXPECT_TRUE(FreeLibrary(module));

    w32::SetModuleFolder("C:\\Program Files\\W36x");
    module = LoadLibraryA("c:\\program files\\w36x\\w32testmodule.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    char path[260] = {};
    GetModuleFileNameA(module, path, sizeof path);
    // The folder is spelled as it was set and the file name as it was asked for.
    EXPECT_STREQ(path, "C:\\Program Files\\W36x\\w32testmodule.dll");
    EXPECT_EQ(LoadLibraryA("C:\\W36x\\w32testmodule.dll"), nullptr);  // the old folder is C:'s
    EXPECT_TRUE(FreeLibrary(module));
    w32::ResetFolders();
    // ResetFolders also brings back the default module folder, so later tests are not affected by
    // the move.
    EXPECT_EQ(w32::ModuleFolder(), "C:\\W36x");
}

}  // namespace
