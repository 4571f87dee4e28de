/*
 * Checks two deployaid exports by their effects: ChangeFileAttrs on files in the test's own drive,
 * and RemoveDevice on the device keys in the test's registry. DeployaidFixture supplies the drive,
 * registry, kernel and loaded library. The file test sets attributes through the Windows calls and
 * reads them back the same way, while the device test installs and starts two drivers first, since
 * it needs their device keys to exist.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/files/file_search.h"
#include "tests/setup/deployaid_fixture.h"

namespace {

using test::DeployaidFixture;

// A key that cannot be opened for any reason counts as absent.
bool keyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST_F(DeployaidFixture, ChangeFileAttrsClearsReadOnlyHiddenAndSystemOfEveryEntry) {
    const auto folder = drive_ / "Setup";
    std::filesystem::create_directories(folder / "Sub");
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "B.DLL") << "b";
    const DWORD marked = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesA("C:\\Setup\\a.txt", marked | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SetFileAttributesA("C:\\Setup\\B.DLL", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA("C:\\Setup\\Sub", FILE_ATTRIBUTE_HIDDEN));

    // The folder was made as "Setup", so the call also has to find it under another case.
    // Attributes outside the three survive: a.txt keeps its archive mark, and B.DLL, left with
    // none, reads as FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(call("ChangeFileAttrs", "C:\\SETUP"), 1);
    EXPECT_EQ(GetFileAttributesA("C:\\Setup\\a.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\Setup\\B.DLL"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("C:\\Setup\\Sub"), FILE_ATTRIBUTE_DIRECTORY);

    std::filesystem::create_directories(drive_ / "Empty");
    EXPECT_EQ(call("ChangeFileAttrs", "C:\\Empty"), 1);
    EXPECT_EQ(call("ChangeFileAttrs", "C:\\Missing"), 1) << "nothing found";
}

TEST_F(DeployaidFixture, RemoveDeviceTakesTheFirstLegacyDeviceWhoseIdentifierHasTheText) {
    putImages();
    ASSERT_EQ(call("InstallMyServiceKRAN"), 1);
    ASSERT_EQ(call("InstallMyServicekranman"), 1);
    ASSERT_EQ(call("StartMyService", "kranman"), 0);
    ASSERT_EQ(call("StartMyService", "KRAN"), 0);
    const std::string enumRoot = "SYSTEM\\CurrentControlSet\\Enum\\Root\\";
    ASSERT_TRUE(keyExists(enumRoot + "LEGACY_KRANMAN\\0000"));
    ASSERT_TRUE(keyExists(enumRoot + "LEGACY_KRAN\\0000"));

    EXPECT_EQ(call("RemoveDevice", "LEGACY_NONE"), 0);
    EXPECT_EQ(call("RemoveDevice", "legacy_kranman"), 0) << "the comparison keeps case";
    // KRANMAN goes first because "LEGACY_KRAN" is also part of "LEGACY_KRANMAN". With both
    // present, the shorter text could match either device.
    EXPECT_EQ(call("RemoveDevice", "LEGACY_KRANMAN"), 1);
    EXPECT_FALSE(keyExists(enumRoot + "LEGACY_KRANMAN"));
    EXPECT_TRUE(keyExists(enumRoot + "LEGACY_KRAN\\0000"));
    EXPECT_EQ(call("RemoveDevice", "LEGACY_KRANMAN"), 0) << "gone";

    // While cfgmgr32.dll is mapped to nothing the removal fails and leaves the key in place. The
    // same call succeeds once the mappings are reset.
    w32::SetLibraryMapping("cfgmgr32.dll", "");
    EXPECT_EQ(call("RemoveDevice", "LEGACY_KRAN"), 0) << "without the configuration manager";
    EXPECT_TRUE(keyExists(enumRoot + "LEGACY_KRAN\\0000"));
    w32::ResetLibraryMappings();
    EXPECT_EQ(call("RemoveDevice", "LEGACY_KRAN"), 1);
    EXPECT_FALSE(keyExists(enumRoot + "LEGACY_KRAN"));
}

}  // namespace
