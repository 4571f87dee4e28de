/*
 * Exercises the Win32 layer's module calls: loading and freeing with a reference count, finding
 * loaded modules by name, looking up exports, reading string resources and reporting errors
 * through the last error value. The tests share one process and therefore one set of loaded
 * modules, so a load is paired with a FreeLibrary; a reference left over would let a later test
 * find its library still loaded. Detaching is observed through a callback handed to the test
 * library, which records into a vector at namespace scope. The program itself takes part as a
 * module, with the string table declared here and registered at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/kernel/library_names.h"
#include "platform/win32/windows.h"

namespace {

constexpr StringResource kProgramStrings[] = {{7, "the test program's own text"}};
constexpr ModuleResources kProgramResources{.strings = kProgramStrings};

using InstanceQuery = HINSTANCE (*)();
using DetachObserverSetter = void (*)(void (*)(HINSTANCE));

// The observer is a plain function pointer that can capture nothing, so its record lives outside
// the test.
std::vector<HINSTANCE> detached;
void RecordDetach(HINSTANCE instance) {
    detached.push_back(instance);
}

TEST(LastError, EachThreadKeepsItsOwn) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD other = 0;
    // The join comes before other is read, so the read cannot race with the thread's write.
    std::thread([&] {
        SetLastError(ERROR_INVALID_HANDLE);
        other = GetLastError();
    }).join();
    EXPECT_EQ(other, DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Modules, ALibraryIsAttachedWithItsInstanceAndResourcesAndDetachedAtItsLastFree) {
    HMODULE module = LoadLibraryA("w32testmodule.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    // Another case and no extension still name the same library. This second load adds a
    // reference, which is why two frees follow.
    EXPECT_EQ(LoadLibraryA("W32TESTMODULE"), module);
    auto instance = reinterpret_cast<InstanceQuery>(GetProcAddress(module, "TestModuleInstance"));
    auto observe = reinterpret_cast<DetachObserverSetter>(
        GetProcAddress(module, "SetTestModuleDetachObserver"));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(observe, nullptr);
    EXPECT_EQ(instance(), module);
    EXPECT_EQ(GetModuleHandleA("w32testmodule.DLL"), module);
    ASSERT_NE(FindStringResource(module, 2), nullptr);
    EXPECT_STREQ(FindStringResource(module, 2)->text, "Reads back its own tables");

    char path[260] = {};
    // The length leaves out the terminating null: 8 characters of directory and 17 of file name
    // make 25.
    EXPECT_EQ(GetModuleFileNameA(module, path, sizeof path), 25u);
    EXPECT_STREQ(path, "C:\\W36x\\w32testmodule.dll");

    observe(RecordDetach);
    // The vector outlives the test, so entries from an earlier repetition are dropped first.
    detached.clear();
    // The first free gives back the second load's reference; the library stays attached until the
    // next one.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(detached.empty());
    EXPECT_EQ(GetModuleHandleA("w32testmodule.dll"), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(detached, std::vector<HINSTANCE>{module});

    EXPECT_EQ(GetModuleHandleA("w32testmodule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    // The handle is stale from here on, and each call given it must recognise that.
    EXPECT_EQ(FindModuleResources(module), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    HMODULE again = LoadLibraryA("w32testmodule.dll");
    EXPECT_NE(again, module);  // a new instance: numbers are never issued twice
    EXPECT_TRUE(FreeLibrary(again));
}

TEST(Modules, MissingLibrariesAnswerAsWindowsDoes) {
    // An unknown name, an empty one, the right file in a wrong directory, another drive and a
    // wrong extension all end in the same error.
    for (const char* name :
         {"nosuch.dll", "", "C:\\nowhere\\w32testmodule.dll", "D:\\x.dll", "w32testmodule.exe"}) {
        SCOPED_TRACE(name);
        // Clearing the value first proves that the error comes from this load and not from the
        // previous name.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
        EXPECT_EQ(GetModuleHandleA(name), nullptr);
    }
}

TEST(Modules, ALibraryCanBeMadeMissingSoThatFallbacksRun) {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    // The mapping is entered in upper case and applies to the lower-case load below. It holds for
    // the whole process until it is reset, so it must not outlast this test.
    w32::SetLibraryMapping("IPHLPAPI.DLL", "");
    EXPECT_EQ(LoadLibraryA("iphlpapi.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    w32::ResetLibraryMappings();
    HMODULE module = LoadLibraryA("iphlpapi.dll");
    EXPECT_EQ(module, advapi);  // both are this layer's library
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("advapi32.dll"), advapi);  // still loaded: the same instance
}

TEST(Modules, EntryPointsAreOnlyTheModulesOwnExports) {
    HMODULE module = LoadLibraryA("w32testmodule.dll");
    ASSERT_NE(module, nullptr);
    // malloc and GetLastError exist in the process but not in this library, so a lookup that also
    // searched its dependencies would wrongly find them.
    for (const char* name : {"Missing", "malloc", "GetLastError", ""}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, name), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    }
    // An ordinal is a small number in place of a pointer and must be recognised before it is read
    // as text.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(module));
    // With a freed handle the module is what is missing, hence a different error from the one for
    // an unknown export.
    EXPECT_EQ(GetProcAddress(module, "TestModuleInstance"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, TheLayersOwnLibrariesAreFoundLoadedByTheirWindowsNames) {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    ASSERT_NE(advapi, nullptr);
    EXPECT_EQ(GetModuleHandleA("KERNEL32"), advapi);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(advapi, "GetLastError")),
              reinterpret_cast<void*>(&GetLastError));
    EXPECT_TRUE(FreeLibrary(advapi));  // loaded with the program: stays
    EXPECT_EQ(GetModuleHandleA("advapi32.dll"), advapi);
}

TEST(Modules, PcscIsTheSystemsLibraryWithTheWindowsEntryPointNames) {
    HMODULE winscard = LoadLibraryA("winscard.dll");
    ASSERT_NE(winscard, nullptr) << "libpcsclite.so.1 is missing";
    // The last name is a data object rather than a function, and the lookup has to find it as
    // well.
    for (const char* name :
         {"SCardEstablishContext", "SCardListReadersA", "SCardConnectA", "SCardGetStatusChangeA",
          "SCardTransmit", "SCardDisconnect", "SCardReleaseContext", "g_rgSCardT0Pci"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(GetProcAddress(winscard, name), nullptr);
    }
    EXPECT_EQ(GetProcAddress(winscard, "SCardListReadersW"), nullptr);
    char path[260] = {};
    GetModuleFileNameA(winscard, path, sizeof path);
    EXPECT_STREQ(path, "C:\\W36x\\winscard.dll");
    EXPECT_TRUE(FreeLibrary(winscard));
}

TEST(Modules, AnAttachThatRefusesFailsTheLoad) {
    // A refused attach has to undo the load completely: no handle comes back, and the name is not
    // found afterwards.
    EXPECT_EQ(LoadLibraryA("w32refusingmodule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleA("w32refusingmodule.dll"), nullptr);
}

TEST(Modules, TheProgramIsAModuleWithItsOwnResources) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(FindStringResource(program, 7), nullptr);
    EXPECT_STREQ(FindStringResource(program, 7)->text, "the test program's own text");

    char path[260] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    EXPECT_EQ(std::string(path, length), "C:\\W36x\\modules_test.exe");
    char short_path[5] = {};
    // Five bytes hold four characters and the null. A return value equal to the buffer size,
    // together with the error, signals the cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, short_path, sizeof short_path), 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(short_path, "C:\\W");
}

}  // namespace

// Attaches the string table above to the program's own module, where the test before this finds it
// under number 7.
W32_DECLARE_MODULE(&kProgramResources, nullptr);
