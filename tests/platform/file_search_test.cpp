/*
 * Checks path lookup, directory search and attribute calls of the Win32 layer against real files.
 * Before each test the fixture builds a small tree in the host's temporary directory and maps
 * drive C: onto it, so the tests speak in Windows paths while the files lie under drive_. Listings
 * go through names(), which runs a find sequence from the first call to the close. The mapping is
 * set through free functions and not held by the fixture, so teardown has to reset it as well as
 * delete the tree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/files/device_files.h"
#include "platform/win32/files/file_search.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/last_error.h"

namespace {

namespace fs = std::filesystem;

class FileSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep concurrent runs and different tests out of each
        // other's trees.
        drive_ = fs::temp_directory_path() /
                 ("file_search_test." + std::to_string(getpid()) + "." +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(drive_ / "WINNT" / "System32" / "drivers");
        fs::create_directories(drive_ / "WINNT" / "System32" / "empty");
        // These five bytes are the size that the search test later expects. The names differ in
        // case on purpose: matching must ignore case, while listings must return it as stored.
        std::ofstream(drive_ / "WINNT" / "System32" / "drivers" / "kran.sys") << "12345";
        std::ofstream(drive_ / "WINNT" / "System32" / "drivers" / "KRANMAN.SYS") << "1";
        std::ofstream(drive_ / "WINNT" / "System32" / "drivers" / "kran.bin") << "1";
        w32::SetFolderMappings({{"C:\\", drive_.string()}});
    }
    void TearDown() override {
        w32::ResetFolders();
        fs::remove_all(drive_);
    }

    static std::vector<std::string> names(const char* pattern) {
        std::vector<std::string> found;
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA(pattern, &data);
        // When nothing matches, no search was opened, so there is nothing to close and the list
        // stays empty.
        if (search == INVALID_HANDLE_VALUE)
            return found;
        // FindFirstFileA has already filled in the first entry, so it is stored before the next
        // one is asked for.
        do
            found.push_back(data.cFileName);
        while (FindNextFileA(search, &data));
        // Read before FindClose, which might change the last error. It tells a listing that ran
        // out of entries from one that broke off.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(search));
        return found;
    }

    fs::path drive_;
};

TEST_F(FileSearchTest, PathsNameOneFileInAnyCase) {
    // The last spelling has no drive letter and mixes both kinds of slash, yet must reach the same
    // file.
    for (const char* name :
         {"C:\\WINNT\\System32\\DRIVERS\\kran.sys", "c:\\winnt\\system32\\drivers\\KRAN.sys",
          "\\WinNT/SYSTEM32\\Drivers\\Kran.Sys"})
        EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_NORMAL) << name;
    EXPECT_EQ(GetFileAttributesA("C:\\WINNT\\System32\\DRIVERS"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\WINNT\\System32\\drivers\\none.sys"),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE file = CreateFileA("C:\\WINNT\\SYSTEM32\\DRIVERS\\KRAN.SYS", GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileSearchTest, ASearchListsTheMatchingEntriesWithTheDotsBelowTheRoot) {
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"C:\\WINNT\\System32\\drivers\\*.*", {".", "..", "kran.sys", "KRANMAN.SYS", "kran.bin"}},
        {"C:\\WINNT\\System32\\drivers\\*.SYS", {"kran.sys", "KRANMAN.SYS"}},
        {"C:\\winnt\\system32\\DRIVERS\\kran.???", {"kran.sys", "kran.bin"}},
        {"C:\\WINNT\\System32\\drivers\\kranman*", {"KRANMAN.SYS"}},
        {"C:\\WINNT\\System32\\empty\\*.*", {".", ".."}},
        {"C:\\*.*", {"WINNT"}},
    };
    for (const Case& c : cases) {
        auto found = names(c.pattern);
        // Both lists are sorted because the order in which a search returns entries is not being
        // tested.
        std::sort(found.begin(), found.end());
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.pattern;
    }
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA("C:\\WINNT\\System32\\drivers\\kran.sys", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    EXPECT_EQ(FindFirstFileA("C:\\WINNT\\System32\\drivers\\*.dll", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A missing folder gives a different error from an existing folder without a match.
    EXPECT_EQ(FindFirstFileA("C:\\missing\\*.*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileSearchTest, AttributeBitsAreKeptWithTheFile) {
    const char* name = "C:\\WINNT\\System32\\drivers\\KRAN.SYS";
    ASSERT_TRUE(SetFileAttributesA(name, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("c:\\winnt\\system32\\drivers\\kran.sys"),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                  FILE_ATTRIBUTE_ARCHIVE);
    struct stat status {};
    // Looks at the host file itself, past the Win32 calls: 0222 covers the write bits of owner,
    // group and others.
    ASSERT_EQ(stat((drive_ / "WINNT/System32/drivers/kran.sys").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0222, 0u) << "read-only is the write permission";

    // The mask clears the low three bits, read-only (1), hidden (2) and system (4). The value 0x27
    // set above becomes 0x20, the archive bit alone.
    const DWORD cleared = GetFileAttributesA(name) & 0xFFF8;
    ASSERT_TRUE(SetFileAttributesA(name, cleared));
    EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_NORMAL);

    const char* folder = "C:\\WINNT\\System32\\drivers";
    ASSERT_TRUE(SetFileAttributesA(folder, FILE_ATTRIBUTE_HIDDEN));
    // The directory bit was not passed in, but is still reported beside the stored one.
    EXPECT_EQ(GetFileAttributesA(folder), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(SetFileAttributesA("C:\\WINNT\\nothing", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
