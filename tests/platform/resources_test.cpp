/*
 * Reads strings, a dialog, version fields, icons and bitmaps back out of a loaded test library,
 * and out of the test program itself when the module is null. The fixture loads the library before
 * each test and frees it afterwards, so each handle taken from it is tied to that load. One test
 * unloads and reloads it midway to see what becomes of such handles. The program's own resources
 * are declared at the very end and reach the calls through the module declaration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace {

constexpr StringResource kProgramStrings[] = {{3, ""}};
constexpr ModuleResources kProgramResources{.strings = kProgramStrings};

class TestModule : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("w32testmodule.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    // Follows the two-step protocol: ask for the size by the module's full path, then have a
    // buffer of that size filled. Callers query the returned copy, so pointers from VerQueryValueA
    // last only as long as the vector.
    std::vector<BYTE> VersionBlock() {
        char path[260];
        GetModuleFileNameA(module_, path, sizeof path);
        // Starts at 1 so that the 0 expected below must have been written by the call.
        DWORD handle = 1;
        DWORD size = GetFileVersionInfoSizeA(path, &handle);
        EXPECT_GT(size, 0u);
        EXPECT_EQ(handle, 0u);
        std::vector<BYTE> block(size);
        EXPECT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
        return block;
    }
    HMODULE module_ = nullptr;
};

TEST_F(TestModule, StringsAreCopiedAndCutToTheBuffer) {
    char text[64];
    EXPECT_EQ(LoadStringA(module_, 1, text, sizeof text), 11);
    EXPECT_STREQ(text, "Test module");
    // Five bytes hold four characters and the terminator, so "Test module" becomes "Test" and the
    // result is 4, not the full length.
    EXPECT_EQ(LoadStringA(module_, 1, text, 5), 4);
    EXPECT_STREQ(text, "Test");
    EXPECT_EQ(LoadStringA(module_, 99, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(LoadStringA(module_, 1, text, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A result of 0 also means a missing string, so the last error is cleared first; that it stays
    // 0 shows the string was found.
    SetLastError(0);
    EXPECT_EQ(LoadStringA(nullptr, 3, text, sizeof text), 0);  // the program's empty string
    EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(TestModule, ADialogTemplateReadsBackWithItsControls) {
    const DialogResource* dialog = FindDialogResource(module_, 102);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Smart Card Status");
    ASSERT_EQ(dialog->items.size(), 2u);
    EXPECT_STREQ(dialog->items[0].class_name, "STATIC");
    EXPECT_EQ(dialog->items[0].id, 1001);
    EXPECT_STREQ(dialog->items[0].text, "Reading card...");
    EXPECT_STREQ(dialog->items[1].class_name, "msctls_progress32");
    EXPECT_EQ(dialog->items[1].cy, 10);
}

TEST_F(TestModule, TheVersionBlockAnswersTheFieldsTheModulesRead) {
    std::vector<BYTE> block = VersionBlock();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // Each DWORD packs two numbers, the first in the high word: 5 and 8 here, then 0 and 228
    // below, together 5.8.0.228.
    EXPECT_EQ(fixed->dwFileVersionMS >> 16, 5u);
    EXPECT_EQ(fixed->dwFileVersionMS & 0xFFFF, 8u);
    EXPECT_EQ(fixed->dwFileVersionLS, 228u);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);

    // The second key differs in case from the usual spelling, in both the table name and the field
    // name, and must still match.
    const struct {
        const char* key;
        const char* value;
    } strings[] = {
        {"\\StringFileInfo\\080904b0\\CompanyName", "W36x Test Makers"},
        {"\\StringFileInfo\\080904B0\\filedescription", "Module of the layer's tests"},
        {"\\StringFileInfo\\080904b0\\FileVersion", "5.8.0.228"},
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(s.key);
        char* value = nullptr;
        ASSERT_TRUE(
            VerQueryValueA(block.data(), s.key, reinterpret_cast<LPVOID*>(&value), &length));
        EXPECT_STREQ(value, s.value);
        EXPECT_EQ(length, std::strlen(s.value) + 1);
    }
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<LPVOID*>(&translation), &length));
    // The language 0x0809 is in the low word and the code page 0x04B0 in the high one, the reverse
    // of their order in the key "080904b0".
    EXPECT_EQ(*translation, 0x04B00809u);
    for (const char* missing : {"\\StringFileInfo\\040904b0\\CompanyName",
                                "\\StringFileInfo\\080904b0\\ProductName", "CompanyName", ""}) {
        SCOPED_TRACE(missing);
        void* value = nullptr;
        EXPECT_FALSE(VerQueryValueA(block.data(), missing, &value, &length));
        // `length` still held an earlier answer, so 0 shows that a failed query resets it.
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(TestModule, TheVersionBlockIsFoundByTheModulesNamesAndCopiedOnlyWhole) {
    DWORD size = GetFileVersionInfoSizeA("W32TESTMODULE.DLL", nullptr);
    EXPECT_EQ(size, VersionBlock().size());
    // One byte short of the block, which must be refused rather than cut as a string would be.
    std::vector<BYTE> small(size - 1, 0xEE);
    EXPECT_FALSE(GetFileVersionInfoA("w32testmodule.dll", 0, size - 1, small.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\W36x\\nosuch.dll", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    char program[260];
    GetModuleFileNameA(nullptr, program, sizeof program);
    EXPECT_EQ(GetFileVersionInfoSizeA(program, nullptr), 0u);  // declares no version block
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));

    // VerQueryValueA is given no size, so it has to refuse this from the contents alone.
    const DWORD not_a_block[20] = {};
    void* value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueA(not_a_block, "\\", &value, &length));
}

TEST_F(TestModule, IconsAreSharedAndBitmapsAreOneHandleEach) {
    HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(101));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(101)), icon);
    ASSERT_NE(w32::IconImage(icon), nullptr);
    EXPECT_EQ(std::memcmp(w32::IconImage(icon)->png.data(), "\x89PNG", 4), 0);
    // 102 is the number of the dialog, so a lookup by number must also keep to the resource's
    // type.
    EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(102)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadIconA(module_, "ICON"), nullptr);

    HBITMAP first = LoadBitmapA(module_, MAKEINTRESOURCEA(110));
    HBITMAP second = LoadBitmapA(module_, MAKEINTRESOURCEA(110));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(w32::BitmapImage(first), nullptr);
    EXPECT_TRUE(w32::DeleteBitmapHandle(first));
    EXPECT_EQ(w32::BitmapImage(first), nullptr);
    // A deleted handle stays unknown, and an icon's handle is not taken for a bitmap's.
    EXPECT_FALSE(w32::DeleteBitmapHandle(first));
    EXPECT_FALSE(w32::DeleteBitmapHandle(reinterpret_cast<HBITMAP>(icon)));

    // Gives up the fixture's own load, so the library goes; the reload below restores `module_`
    // for TearDown to free.
    FreeLibrary(module_);
    EXPECT_EQ(w32::IconImage(icon), nullptr);  // its module is gone
    EXPECT_EQ(w32::BitmapImage(second), nullptr);
    module_ = LoadLibraryA("w32testmodule.dll");
    HICON again = LoadIconA(module_, MAKEINTRESOURCEA(101));
    // A fresh handle after the reload keeps the stale one from naming a picture again.
    EXPECT_NE(again, icon);
    EXPECT_NE(w32::IconImage(again), nullptr);
    w32::DeleteBitmapHandle(second);
}

// The window system's icons for a NULL instance: one each, shared, each its own picture, and
// none for a number the program and the system lack.
TEST(SystemIcons, EachStandardIconIsAPictureOfItsOwn) {
    std::vector<HICON> icons;
    for (LPCSTR name : {IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION}) {
        HICON icon = LoadIconA(nullptr, name);
        ASSERT_NE(icon, nullptr) << reinterpret_cast<ULONG_PTR>(name);
        EXPECT_EQ(LoadIconA(nullptr, name), icon);
        const ImageResource* image = w32::IconImage(icon);
        ASSERT_NE(image, nullptr);
        ASSERT_GT(image->png.size(), 24u);
        EXPECT_EQ(std::memcmp(image->png.data(), "\x89PNG", 4), 0);
        // A PNG stores its width big-endian in bytes 16 to 19, so byte 19 is the low byte; the
        // size check above covers the read.
        EXPECT_EQ(image->png[19], 32) << "32 pixels wide";
        for (HICON other : icons)
            EXPECT_FALSE(std::equal(image->png.begin(), image->png.end(),
                                    w32::IconImage(other)->png.begin(),
                                    w32::IconImage(other)->png.end()));
        icons.push_back(icon);
    }
    // IDI_HAND and IDI_ERROR are the same number, hence the first handle.
    EXPECT_EQ(LoadIconA(nullptr, IDI_HAND), icons[0]);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(32600)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace

// Makes these resources the program's own, which calls with a null module search. It has no attach
// routine.
W32_DECLARE_MODULE(&kProgramResources, nullptr);
