/*
 * Exercises the Windows registry calls over a database held in memory or in a file. Most tests
 * start by switching to a fresh in-memory database, which also forgets the open handles, so they
 * share no keys and need not close what they open. The file tests add a temporary directory and
 * check persistence, permissions and refused files. The location tests set environment variables,
 * let a child process make the first registry call and then examine the file from the parent. The
 * last test checks the folder rules by themselves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32/registry/registry.h"
#include "platform/win32/registry/user_files.h"

namespace {

using namespace std::literals;
using Bytes = std::vector<BYTE>;

// Takes a string_view so that zeros inside and at the end survive: "kran.bin\0"sv gives 9 bytes,
// while a plain C string would stop after 8. Without the sv suffix, "abc" gives 3 bytes and no
// terminator.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

struct Stored {
    DWORD type = REG_NONE;
    Bytes data;
};

// Returns only the permission bits. When stat fails, the zeroed structure yields 0 and the test is
// marked as failed.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// Gives the present time as a FILETIME counts it, so that it can be compared with a key's last
// write time.
uint64_t fileTimeNow() {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    // FILETIME counts 100-nanosecond ticks from 1601 and the system clock counts from 1970. The
    // constant is the distance, 11,644,473,600 seconds in ticks.
    return 116444736000000000ull + std::chrono::duration_cast<Ticks>(since1970).count();
}

class RegistryTest : public ::testing::Test {
  protected:
    // Switching even from one in-memory database to another starts empty, which is what separates
    // the tests.
    void SetUp() override { ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS); }

    // Returns an open handle that the caller may leave open. If creation fails the test is marked
    // as failed and the handle may be null.
    static HKEY create(HKEY parent, const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(parent, path, &key), ERROR_SUCCESS) << path;
        return key;
    }

    // Only probes whether a key can be opened: the handle is closed at once and just the error
    // code is returned.
    static LONG open(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        const LONG error = RegOpenKeyExA(parent, path, 0, access, &key);
        if (error == ERROR_SUCCESS)
            RegCloseKey(key);
        return error;
    }

    // Writes the data as given, so a string needs its terminator in data. A null name means the
    // default value.
    static void set(HKEY key, const char* name, DWORD type, const Bytes& data) {
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, data.data(), data.size()), ERROR_SUCCESS)
            << name;
    }

    // Stores the four bytes as they lie in memory, so tests that read them back expect the low
    // byte first: 12 becomes 0c 00 00 00.
    static void setDword(HKEY key, const char* name, DWORD value) {
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS);
    }

    // Reads a value as callers do: ask for the size, then read.
    static std::optional<Stored> read(HKEY key, const char* name) {
        Stored stored;
        DWORD size = 0;
        // Passing no buffer asks for type and size only. An error of whatever kind gives nullopt,
        // so an absent result alone does not prove that the value is missing.
        if (RegQueryValueExA(key, name, nullptr, &stored.type, nullptr, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        stored.data.resize(size);
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &stored.type, stored.data.data(), &size),
                  ERROR_SUCCESS);
        // The second call may change size, so the data is cut to what was really delivered.
        stored.data.resize(size);
        return stored;
    }

    // Collects names by raising the index from 0 until the call fails. The failure must be the
    // regular end of the list; another error marks the test as failed and returns what was found
    // so far.
    static std::vector<std::string> subkeys(HKEY key) {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            char name[256];
            // Reset on each round, because the call takes the buffer size in this variable and
            // puts the name's length there.
            DWORD chars = sizeof name;
            const LONG error =
                RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
            if (error != ERROR_SUCCESS) {
                EXPECT_EQ(error, ERROR_NO_MORE_ITEMS);
                return names;
            }
            // On success chars leaves out the terminator, so it is the length of the name.
            names.emplace_back(name, chars);
        }
    }

    // Works like subkeys, but walks the values, whose order is that of creation and not of the
    // alphabet.
    static std::vector<std::string> valueNames(HKEY key) {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD chars = sizeof name;
            const LONG error =
                RegEnumValueA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
            if (error != ERROR_SUCCESS) {
                EXPECT_EQ(error, ERROR_NO_MORE_ITEMS);
                return names;
            }
            names.emplace_back(name, chars);
        }
    }
};

TEST_F(RegistryTest, KeyNamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Orchard");
    setDword(key, "Trees", 12);

    HKEY again = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\orchard", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &again, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(read(again, "trees")->data, bytes("\x0c\0\0\0"sv));
    // The second create opened the existing key, so there is still one entry and it keeps the
    // spelling used first.
    EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE), std::vector<std::string>{"Software"});

    // Only ASCII letters fold: these two single-byte names stay apart.
    create(key, "\xC4");
    create(key, "\xE4");
    EXPECT_EQ(subkeys(key).size(), 2u);
}

// The disposition describes the last level of the path: new on the first call, existing on the
// second. The levels in between can be opened by themselves, and a single backslash at the end of
// a path is accepted.
TEST_F(RegistryTest, CreateMakesEveryMissingLevelAtOnce) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const char* path = "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    for (const char* level : {"SYSTEM", "SYSTEM\\CurrentControlSet",
                              "SYSTEM\\CurrentControlSet\\Services\\KRAN", path, "system\\"}) {
        EXPECT_EQ(open(HKEY_LOCAL_MACHINE, level), ERROR_SUCCESS) << level;
    }
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

// Covers an empty level at the start, in the middle and at the end. Create and open must agree on
// the error.
TEST_F(RegistryTest, PathsWithAnEmptyLevelAreRefused) {
    for (const char* path : {"\\SYSTEM", "SYSTEM\\\\Services", "\\", "SYSTEM\\\\"}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path, &key), ERROR_BAD_PATHNAME) << path;
        EXPECT_EQ(open(HKEY_LOCAL_MACHINE, path), ERROR_BAD_PATHNAME) << path;
    }
    // A path is checked as a whole before anything is made: "SYSTEM\\\\Services" has a good first
    // level, yet no SYSTEM key is left behind.
    EXPECT_TRUE(subkeys(HKEY_LOCAL_MACHINE).empty());
}

// A null subkey and an empty one behave alike, for an ordinary key as well as for a predefined
// root.
TEST_F(RegistryTest, EmptySubkeyOpensANewHandleToTheSameKey) {
    const HKEY key = create(HKEY_CURRENT_USER, "Console");
    for (HKEY parent : {key, HKEY_CURRENT_USER}) {
        for (const char* subKey : {static_cast<const char*>(nullptr), ""}) {
            HKEY same = nullptr;
            ASSERT_EQ(RegOpenKeyA(parent, subKey, &same), ERROR_SUCCESS);
            EXPECT_NE(same, parent);
            // Written through the new handle and read through the parent, which proves that both
            // lead to one key although the handles differ.
            setDword(same, "Seen", 1);
            EXPECT_TRUE(read(parent, "Seen"));
            EXPECT_EQ(RegDeleteValueA(parent, "Seen"), ERROR_SUCCESS);
            EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
            // Closing the second handle must leave the first one usable.
            EXPECT_EQ(open(parent, nullptr), ERROR_SUCCESS);
        }
    }
}

// The data is compared byte for byte, including the terminators and zeros in the middle, so
// nothing may be trimmed or converted on the way.
TEST_F(RegistryTest, TypedValuesRoundTrip) {
    const struct {
        const char* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        {"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"String", REG_SZ, bytes("kran.bin\0"sv)},
        {"Expand", REG_EXPAND_SZ, bytes("%HOME%\\fw\0"sv)},
        {"Multi", REG_MULTI_SZ, bytes("one\0two\0\0"sv)},
        {"Binary", REG_BINARY, {0x00, 0xff, 0x10, 0x00}},
        {"Empty", REG_NONE, {}},
    };
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Types");
    for (const auto& c : cases)
        set(key, c.name, c.type, c.data);
    for (const auto& c : cases) {
        const auto stored = read(key, c.name);
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(stored->type, c.type) << c.name;
        EXPECT_EQ(stored->data, c.data) << c.name;
    }
    // A replaced value takes the new type as well as the new data.
    set(key, "Dword", REG_SZ, bytes("now text\0"sv));
    EXPECT_EQ(read(key, "Dword")->type, REG_SZ);
    // With no result asked for, the query serves as a test for existence.
    EXPECT_EQ(RegQueryValueExA(key, "Dword", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TheDefaultValueIsTheEmptyName) {
    const HKEY key = create(HKEY_CLASSES_ROOT, ".nwk");
    set(key, nullptr, REG_SZ, bytes("keyfile\0"sv));
    EXPECT_EQ(read(key, "")->data, bytes("keyfile\0"sv));
    EXPECT_EQ(valueNames(key), std::vector<std::string>{""});
    EXPECT_EQ(RegDeleteValueA(key, ""), ERROR_SUCCESS);
    EXPECT_FALSE(read(key, nullptr));
}

// The value takes 11 bytes: ten letters and the terminator. Any smaller buffer gets an error and
// the needed size, and an exact fit is enough.
TEST_F(RegistryTest, SizeQueryAndTooSmallBuffer) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Sizes");
    const Bytes value = bytes("Parameters\0"sv);
    set(key, "Name", REG_SZ, value);

    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, value.size());

    for (DWORD room : {0u, 1u, 10u}) {
        // The fill byte shows writes: after a refused read the buffer must be untouched, not
        // partly filled.
        Bytes buffer(16, 0xAA);
        size = room;
        type = 0;
        // The type is reported even when the data does not fit.
        EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, buffer.data(), &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(size, value.size()) << room;
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(buffer, Bytes(16, 0xAA)) << room;
    }
    for (DWORD room : {11u, 16u}) {
        Bytes buffer(16, 0xAA);
        size = room;
        ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, buffer.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(size, value.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), value);
    }
}

// Three letters are stored without a terminator. A single string gets one on reading if a fourth
// byte is free; with room for exactly 3 the read succeeds without it. Multi-strings and binary
// data are left as stored.
TEST_F(RegistryTest, UnterminatedStringReadsTerminatedWhenTheBufferHasRoom) {
    const struct {
        DWORD type;
        DWORD room;
        bool terminated;
    } cases[] = {
        {REG_SZ, 3, false},       {REG_SZ, 4, true},      {REG_EXPAND_SZ, 8, true},
        {REG_MULTI_SZ, 8, false}, {REG_BINARY, 8, false},
    };
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Strings");
    for (const auto& c : cases) {
        set(key, "Text", c.type, bytes("abc"));
        Bytes buffer(8, 0xAA);
        DWORD size = c.room;
        ASSERT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, buffer.data(), &size),
                  ERROR_SUCCESS);
        // The added terminator is not counted: size stays 3, so a caller cannot tell from it
        // whether one was written.
        EXPECT_EQ(size, 3u) << "type " << c.type << ", room " << c.room;
        // Index 3 is the first byte after the text. It is either the added zero or the untouched
        // fill byte.
        EXPECT_EQ(buffer[3], c.terminated ? 0x00 : 0xAA)
            << "type " << c.type << ", room " << c.room;
    }
}

TEST_F(RegistryTest, DwordNeedsExactlyFourBytes) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Numbers");
    // Long enough for the largest size tried, so the refusals concern the size argument and not
    // the memory behind it.
    const BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (DWORD size : {0u, 3u, 5u, 8u}) {
        EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, data, size), ERROR_INVALID_PARAMETER)
            << size;
        // A refused write must not leave an empty value behind.
        EXPECT_FALSE(read(key, "Count")) << size;
    }
    EXPECT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE");
    // Starts with a valid handle so that the null afterwards shows that the failed open cleared
    // it. A caller must not expect its old handle to survive a failure.
    HKEY result = key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere\\Deeper", 0, KEY_READ, &result),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(result, nullptr);
    // The roots are separate trees: SOFTWARE exists under the local machine but not here.
    EXPECT_EQ(open(HKEY_USERS, "SOFTWARE"), ERROR_FILE_NOT_FOUND);

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Absent"), ERROR_FILE_NOT_FOUND);
}

// The rows are deferred calls that run one after another in the loop and share the variables
// above. Bad parameters and bad handles get different codes, so callers can tell them apart.
TEST_F(RegistryTest, BadArgumentsAnswerErrorCodes) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Arguments");
    setDword(key, "Value", 7);
    // A handle that was valid once; the forged one below never came from the registry. Both must
    // be refused without being followed as a pointer.
    HKEY closed = create(HKEY_LOCAL_MACHINE, "Closed");
    RegCloseKey(closed);
    const HKEY forged = reinterpret_cast<HKEY>(uintptr_t{0x1234});
    BYTE data[16];
    DWORD size = sizeof data;
    char name[16];
    DWORD chars = sizeof name;
    DWORD reserved = 0;
    HKEY result = nullptr;

    const struct {
        const char* what;
        std::function<LONG()> call;
        LONG expected;
    } cases[] = {
        {"open without result", [&] { return RegOpenKeyExA(key, "", 0, KEY_READ, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"create without result", [&] { return RegCreateKeyA(key, "Sub", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"open with options", [&] { return RegOpenKeyExA(key, "", 1, KEY_READ, &result); },
         ERROR_INVALID_PARAMETER},
        {"volatile create",
         [&] {
             return RegCreateKeyExA(key, "Sub", 0, nullptr, 1, KEY_ALL_ACCESS, nullptr, &result,
                                    nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"query data without size",
         [&] { return RegQueryValueExA(key, "Value", nullptr, nullptr, data, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"query with reserved",
         [&] { return RegQueryValueExA(key, "Value", &reserved, nullptr, data, &size); },
         ERROR_INVALID_PARAMETER},
        {"set size without data",
         [&] { return RegSetValueExA(key, "Value", 0, REG_BINARY, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"enum key without name",
         [&] { return RegEnumKeyExA(key, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"enum key without length",
         [&] { return RegEnumKeyExA(key, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"enum value without name",
         [&] { return RegEnumValueA(key, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"delete key without name", [&] { return RegDeleteKeyA(key, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"closed handle", [&] { return RegDeleteValueA(closed, "Value"); }, ERROR_INVALID_HANDLE},
        {"forged handle",
         [&] { return RegQueryValueExA(forged, "Value", nullptr, nullptr, nullptr, &size); },
         ERROR_INVALID_HANDLE},
        {"null handle", [&] { return RegOpenKeyA(nullptr, "Arguments", &result); },
         ERROR_INVALID_HANDLE},
        {"close null handle", [&] { return RegCloseKey(nullptr); }, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // None of the failed calls may have changed the value, in particular the refused write of
    // "Value".
    EXPECT_EQ(read(key, "Value")->data, bytes("\x07\0\0\0"sv));
}

// Rights are tied to the handle and not to the key. The same key is opened with four sets of
// rights and each operation is tried on it.
TEST_F(RegistryTest, AHandleDoesOnlyWhatItsRightsAllow) {
    const struct {
        REGSAM access;
        // The expected result of each operation. For enumerate, success means that the right is
        // present, not that a subkey is found.
        LONG set, query, enumerate, createSubkey;
    } cases[] = {
        {KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
        {KEY_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_QUERY_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    setDword(create(HKEY_LOCAL_MACHINE, "Rights"), "Value", 1);
    for (const auto& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Rights", 0, c.access, &key), ERROR_SUCCESS);
        const DWORD value = 2;
        DWORD size = 0;
        char name[16];
        DWORD chars = sizeof name;
        HKEY sub = nullptr;
        const auto* data = reinterpret_cast<const BYTE*>(&value);
        EXPECT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, data, 4), c.set) << c.access;
        EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, nullptr, &size), c.query)
            << c.access;
        // The key has no subkeys at this point, so an allowed enumeration ends at once with
        // ERROR_NO_MORE_ITEMS. That depends on the clean-up at the end of each round.
        EXPECT_EQ(RegEnumKeyExA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  c.enumerate == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : c.enumerate)
            << c.access;
        EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
                  c.createSubkey)
            << c.access;
        // The handle is null where creation was denied. Closing it then merely returns an error,
        // which is ignored here.
        RegCloseKey(sub);
        // Removes the subkey of this round; otherwise the next handle with the right to enumerate
        // would find it. Where none was made, the call fails harmlessly.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Rights\\Sub");
        RegCloseKey(key);
    }
}

// Deletion does not descend, so a tree has to be taken down from the innermost key outwards. The
// refused attempt must leave the inner key in place.
TEST_F(RegistryTest, OnlyAKeyWithoutSubkeysCanBeDeleted) {
    create(HKEY_LOCAL_MACHINE, "Outer\\Inner");
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Outer"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "Outer\\Inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "OUTER\\inner"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Outer"), ERROR_SUCCESS);
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "Outer"), ERROR_FILE_NOT_FOUND);

    // An empty subkey would name the root itself, and roots cannot be deleted.
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
        EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_ACCESS_DENIED);
    }
}

// A handle stays tied to the key it was opened on, not to the path. After the deletion it answers
// with a code of its own, different from that of a closed handle.
TEST_F(RegistryTest, AHandleToADeletedKeyAnswersKeyDeleted) {
    const HKEY doomed = create(HKEY_LOCAL_MACHINE, "Doomed");
    setDword(doomed, "Value", 1);
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Doomed"), ERROR_SUCCESS);
    // The same path made again is another key: it has none of the old values and
    // the old handle does not reach it.
    const HKEY reborn = create(HKEY_LOCAL_MACHINE, "Doomed");
    EXPECT_FALSE(read(reborn, "Value"));

    BYTE data[4] = {};
    DWORD size = sizeof data;
    char name[16];
    DWORD chars = sizeof name;
    HKEY result = nullptr;
    const struct {
        const char* what;
        std::function<LONG()> call;
    } cases[] = {
        {"query", [&] { return RegQueryValueExA(doomed, "Value", nullptr, nullptr, data, &size); }},
        {"set", [&] { return RegSetValueExA(doomed, "Value", 0, REG_BINARY, data, 4); }},
        {"delete value", [&] { return RegDeleteValueA(doomed, "Value"); }},
        {"enum keys",
         [&] {
             return RegEnumKeyExA(doomed, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
         }},
        {"enum values",
         [&] {
             return RegEnumValueA(doomed, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
         }},
        {"reopen", [&] { return RegOpenKeyA(doomed, "", &result); }},
        {"create subkey", [&] { return RegCreateKeyA(doomed, "Child", &result); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), ERROR_KEY_DELETED) << c.what;
    // The "Child" that was asked for through the old handle must not turn up under the new key.
    EXPECT_TRUE(subkeys(reborn).empty());
    // A handle to a deleted key is still open and can be closed normally.
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
}

// The names are created out of order and in mixed case. Sorting by bytes would put "Bravo" and
// "Charlie" before "alpha", so the expected list tells the two orders apart.
TEST_F(RegistryTest, SubkeysEnumerateByNameWithoutRegardToCase) {
    const uint64_t before = fileTimeNow();
    const HKEY parent = create(HKEY_LOCAL_MACHINE, "Parent");
    for (const char* name : {"delta", "Bravo", "alpha", "Charlie"})
        create(parent, name);
    const uint64_t after = fileTimeNow();
    EXPECT_EQ(subkeys(parent), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));

    char name[8];
    DWORD chars = 7;  // "Charlie" needs 8 with its terminator
    EXPECT_EQ(RegEnumKeyExA(parent, 2, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the count includes the terminator, unlike on success. It is passed on
    // unchanged to the next call, which is why that one fits.
    EXPECT_EQ(chars, 8u);

    // Filled beforehand so that the empty class name is seen to be written and not just left
    // alone.
    char keyClass[4] = "xyz";
    DWORD classChars = sizeof keyClass;
    FILETIME lastWrite{};
    ASSERT_EQ(RegEnumKeyExA(parent, 2, name, &chars, nullptr, keyClass, &classChars, &lastWrite),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, chars), "Charlie");
    EXPECT_EQ(std::string(keyClass), "");
    EXPECT_EQ(classChars, 0u);
    // Joins the two 32-bit halves into one tick count. It must lie between the clock readings
    // taken before the first key and after the last, both ends included.
    const uint64_t written = uint64_t{lastWrite.dwHighDateTime} << 32 | lastWrite.dwLowDateTime;
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);

    // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExA(parent, 4, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// Writing "ZETA" updates the existing value, which keeps both its place and its spelling. Deleting
// "alpha" and setting it again makes a new value, which goes to the end.
TEST_F(RegistryTest, ValuesEnumerateInTheOrderTheyWereFirstCreated) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Ordered");
    setDword(key, "Zeta", 1);
    setDword(key, "alpha", 2);
    setDword(key, "Mid", 3);
    setDword(key, "ZETA", 4);
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    ASSERT_EQ(RegDeleteValueA(key, "ALPHA"), ERROR_SUCCESS);
    setDword(key, "alpha", 5);
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Zeta", "Mid", "alpha"}));

    char name[8];
    DWORD chars = 4;  // "Zeta" needs 5 with its terminator
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &chars, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u);
    // The name now fits, because the failed call left chars at 5. Only the data is a byte short,
    // so this tests the other cause of the same error.
    size = 3;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &chars, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // The needed size, 4, was stored in size by the failed call, so only the name length has to be
    // reset.
    chars = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &chars, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, chars), "Zeta");
    EXPECT_EQ(type, REG_DWORD);
    // Shows 4, the number written under the name "ZETA", and not the 1 that came first.
    EXPECT_EQ(Bytes(data, data + size), bytes("\x04\0\0\0"sv));
    EXPECT_EQ(RegEnumValueA(key, 3, name, &chars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

// Opening the same path again must not bring a closed handle back to life: first stays invalid
// while second is open, so a late close cannot hit another user's handle.
TEST_F(RegistryTest, ClosingTwiceAnswersInvalidHandle) {
    const HKEY first = create(HKEY_LOCAL_MACHINE, "Twice");
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
    const HKEY second = create(HKEY_LOCAL_MACHINE, "Twice");
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(second), ERROR_SUCCESS);
    // The predefined roots stay usable whatever is done to them.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "Twice"), ERROR_SUCCESS);
}

// Old handles are dropped with their database, so they answer as invalid and not as deleted, and
// closing them is an error too.
TEST_F(RegistryTest, SwitchingDatabaseForgetsTheOpenHandles) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "Before");
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    EXPECT_EQ(RegistryDatabasePath(), ":memory:");
    EXPECT_EQ(RegDeleteValueA(key, "Value"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "Before"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ThreadsWritingDifferentKeysDoNotDisturbEachOther) {
    constexpr DWORD kValues = 100;
    // Stops at the first failure and leaves its code in outcome. Results are checked after the
    // threads have been joined, so no assertion runs on a worker thread.
    auto writer = [](const char* path, LONG& outcome) {
        HKEY key = nullptr;
        outcome = RegCreateKeyA(HKEY_LOCAL_MACHINE, path, &key);
        for (DWORD i = 0; i < kValues && outcome == ERROR_SUCCESS; ++i) {
            const std::string name = "Value" + std::to_string(i);
            outcome = RegSetValueExA(key, name.c_str(), 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&i), sizeof i);
        }
        RegCloseKey(key);
    };
    // Starts as a value that is not success, so a writer that did not run cannot pass.
    LONG first = -1;
    LONG second = -1;
    std::thread a(writer, "Threads\\A", std::ref(first));
    std::thread b(writer, "Threads\\B", std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(first, ERROR_SUCCESS);
    EXPECT_EQ(second, ERROR_SUCCESS);
    for (const char* path : {"Threads\\A", "Threads\\B"}) {
        const HKEY key = create(HKEY_LOCAL_MACHINE, path);
        const auto names = valueNames(key);
        // Has to be an ASSERT, since back() on an empty list would be undefined.
        ASSERT_EQ(names.size(), kValues) << path;
        EXPECT_EQ(names.back(), "Value99");
        // 42 is 0x2a, and the low byte comes first. A mix-up between the two writers or between
        // indexes would show here.
        EXPECT_EQ(read(key, "Value42")->data, bytes("\x2a\0\0\0"sv));
    }
}

// Makes a uniquely named directory and removes it with its contents on destruction. If it cannot
// be made, the path stays empty and nothing is removed, so users must check for that.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = ::testing::TempDir() + "registry-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, which is why the pattern is a
        // local, writable copy.
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TemporaryDirectory() {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Starts from the in-memory database like its base, so each test switches to its file explicitly,
// and a refused switch can be recognised by the path still being ":memory:".
class RegistryFileTest : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // With an empty path, the file names below would be relative to the working directory.
        ASSERT_FALSE(directory_.path().empty());
    }
    TemporaryDirectory directory_;
};

TEST_F(RegistryFileTest, ValuesPersistAcrossReopenInAPrivateFile) {
    // The folder "made" does not exist yet. Opening has to create it, open to its owner only,
    // along with the file.
    const auto path = directory_.path() / "made" / "registry.db";
    ASSERT_EQ(RegistryUseDatabase(path), ERROR_SUCCESS);
    EXPECT_EQ(RegistryDatabasePath(), path.string());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    const HKEY key = create(HKEY_LOCAL_MACHINE, "SYSTEM\\Kept");
    set(key, "Image", REG_SZ, bytes("kran.bin\0"sv));

    // Leaving the file closes it, so what is read after the next switch comes from disk and not
    // from a cache.
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    ASSERT_EQ(RegistryUseDatabase(path), ERROR_SUCCESS);
    const HKEY reopened = create(HKEY_LOCAL_MACHINE, "system\\kept");
    EXPECT_EQ(read(reopened, "Image")->data, bytes("kran.bin\0"sv));
    EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE), std::vector<std::string>{"SYSTEM"});
    EXPECT_EQ(modeOf(path), 0600u);
}

// A failed switch must change nothing: the old database stays in use, its handles keep working and
// the refused file keeps its contents.
TEST_F(RegistryFileTest, AFileThatIsNoDatabaseIsRefused) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "StillHere");
    const auto path = directory_.path() / "notes.txt";
    const std::string text(1024, 'x');
    std::ofstream(path) << text;

    EXPECT_EQ(RegistryUseDatabase(path), ERROR_BADDB);
    EXPECT_EQ(RegistryDatabasePath(), ":memory:");
    // The helper expects success, so this line is the proof that the old handle still works.
    setDword(key, "Value", 1);
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), text);
}

// The file is left before its mode is widened, so the later switch really opens it again and has
// the chance to narrow 0644 to 0600.
TEST_F(RegistryFileTest, AnExistingWiderFileIsNarrowedOnOpen) {
    const auto path = directory_.path() / "wide.db";
    ASSERT_EQ(RegistryUseDatabase(path), ERROR_SUCCESS);
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(RegistryUseDatabase(path), ERROR_SUCCESS);
    EXPECT_EQ(modeOf(path), 0600u);
}

// Each would block at open or lead the secrets elsewhere.
TEST_F(RegistryFileTest, AnythingButARegularFileIsRefusedWithItsReason) {
    const auto fifo = directory_.path() / "fifo.db";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Never created, so the link points at nothing. Opening through the link could create it, and
    // its absence at the end shows that this did not happen.
    const auto target = directory_.path() / "target.db";
    const auto link = directory_.path() / "link.db";
    std::filesystem::create_symlink(target, link);
    for (const auto& [path, reason] :
         {std::pair{fifo, "not a regular file"s}, std::pair{link, "symbolic link"s},
          std::pair{directory_.path(), "directory"s}}) {
        SCOPED_TRACE(path);
        // Only asks for a failure, because the codes may differ between the kinds. The reason text
        // is what is compared.
        EXPECT_NE(RegistryUseDatabase(path), ERROR_SUCCESS);
        EXPECT_NE(RegistryLastFailure().find(reason), std::string::npos) << RegistryLastFailure();
        EXPECT_EQ(RegistryDatabasePath(), ":memory:");
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Damages a page behind the first, so the file still starts like a database and the fault has to
// be found by checking its contents.
TEST_F(RegistryFileTest, AMalformedDatabaseIsRefusedWithItsReason) {
    const auto path = directory_.path() / "broken.db";
    ASSERT_EQ(RegistryUseDatabase(path), ERROR_SUCCESS);
    const HKEY key = create(HKEY_LOCAL_MACHINE, "SYSTEM\\Filled");
    // 200 values of 100 bytes are 20,000 bytes of data, so the file is sure to have more than the
    // three 4096-byte pages checked for below, and the second page is within it.
    for (int i = 0; i < 200; ++i)
        set(key, ("Value" + std::to_string(i)).c_str(), REG_SZ, Bytes(100, 'v'));
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
    ASSERT_GT(std::filesystem::file_size(path), 3 * 4096u);
    {
        // The second page, a b-tree page, overwritten.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Pages are 4096 bytes, so the second begins at this offset. The block closes the stream
        // afterwards, which puts the bytes in the file before it is opened again.
        file.seekp(4096);
        const std::string garbage(4096, '\x5A');
        file.write(garbage.data(), garbage.size());
    }
    EXPECT_EQ(RegistryUseDatabase(path), ERROR_BADDB);
    EXPECT_NE(RegistryLastFailure().find("malformed"), std::string::npos) << RegistryLastFailure();
    EXPECT_EQ(RegistryDatabasePath(), ":memory:");
}

// The faulty entry, a DWORD of 3 bytes, comes last. The two good ones before it must not remain,
// so a caller never finds half a set.
TEST_F(RegistryTest, SetValuesWritesAllOrNone) {
    const HKEY key = create(HKEY_LOCAL_MACHINE, "SYSTEM\\Batch");
    const DWORD one = 1;
    const Bytes dword(reinterpret_cast<const BYTE*>(&one), reinterpret_cast<const BYTE*>(&one) + 4);
    EXPECT_EQ(RegistrySetValues(key, {{"First", REG_DWORD, dword},
                                      {"Second", REG_SZ, bytes("two\0"sv)},
                                      {"Bad", REG_DWORD, Bytes(3, 0)}}),
              ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(read(key, "First"));
    EXPECT_EQ(
        RegistrySetValues(key, {{"First", REG_DWORD, dword}, {"Second", REG_SZ, bytes("two\0"sv)}}),
        ERROR_SUCCESS);
    EXPECT_EQ(read(key, "First")->data, dword);
    EXPECT_EQ(read(key, "Second")->data, bytes("two\0"sv));
    RegCloseKey(key);
    EXPECT_EQ(RegistrySetValues(key, {{"Third", REG_DWORD, dword}}), ERROR_INVALID_HANDLE);
}

// The default location is chosen by the first registry call of a process, so each
// case runs in a child process that starts this test afresh ("threadsafe" death
// tests re-run the test in a new process). The child finds the parent's directory
// through kRootVariable.
struct LocationCase {
    const char* name;
    const char* registry;  // W36X_REGISTRY; a leading '/' means under the test directory
    const char* dataHome;  // XDG_DATA_HOME, the same way
    const char* expected;  // under the test directory
};

// GoogleTest finds this overload by its name and argument type, and shows the case's name instead
// of the raw bytes of the structure.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

// Does not derive from RegistryTest, whose SetUp would choose a database and so take away the
// first call that is being tested.
class RegistryLocationTest : public ::testing::TestWithParam<LocationCase> {
  protected:
    static constexpr const char* kRootVariable = "W36X_REGISTRY_TEST_ROOT";

    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Set means that this is the child. It takes over the parent's directory and leaves
        // directory_ empty, so it does not delete what the parent still has to examine.
        if (const char* root = std::getenv(kRootVariable)) {
            root_ = root;
        } else {
            directory_.emplace();
            root_ = directory_->path();
            // Must be set before the child is started, since the child inherits the environment.
            setenv(kRootVariable, root_.c_str(), 1);
        }
        if (const char* home = std::getenv("HOME"))
            savedHome_ = home;
        // HOME points into the test directory for each row, so the fallback does not touch the
        // real user's files.
        setenv("HOME", (root_ / "home").c_str(), 1);
        place("W36X_REGISTRY", GetParam().registry);
        place("XDG_DATA_HOME", GetParam().dataHome);
    }

    void TearDown() override {
        unsetenv("W36X_REGISTRY");
        unsetenv("XDG_DATA_HOME");
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        // Only the process that made the directory clears the variable. If it stayed set, the next
        // row would take itself for a child and use a removed directory.
        if (directory_)
            unsetenv(kRootVariable);
    }

    // Null removes the variable and a leading slash is placed under the test directory, so "/data"
    // becomes the root followed by "/data". Other values are set as they are, which keeps
    // "relative/data" relative.
    void place(const char* variable, const char* value) {
        if (!value) {
            unsetenv(variable);
        } else {
            setenv(variable, (value[0] == '/' ? root_.string() + value : value).c_str(), 1);
        }
    }

    std::optional<TemporaryDirectory> directory_;
    std::filesystem::path root_;
    std::optional<std::string> savedHome_;
};

TEST_P(RegistryLocationTest, FirstCallOpensTheDefaultDatabase) {
    const std::string expected = root_.string() + GetParam().expected;
    // The block runs in the child, which reports through its exit code: 0 only if the key was
    // created and the database lies where this row expects it.
    EXPECT_EXIT(
        {
            HKEY key = nullptr;
            const bool opened = RegCreateKeyA(HKEY_LOCAL_MACHINE, "Probe", &key) == ERROR_SUCCESS;
            std::exit(opened && RegistryDatabasePath() == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(modeOf(expected), 0600u);
    EXPECT_EQ(modeOf(std::filesystem::path(expected).parent_path()), 0700u);
    // The parent names the file explicitly, as it may have chosen a database already. Finding the
    // key shows that the child's write reached the disk.
    ASSERT_EQ(RegistryUseDatabase(expected), ERROR_SUCCESS);
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Probe", &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
    // Leaves the file before its directory is removed.
    ASSERT_EQ(RegistryUseDatabase(":memory:"), ERROR_SUCCESS);
}

// The rows show the precedence: the registry's own variable wins over the data folder, which wins
// over HOME. A relative data folder is passed over as if it were not set.
INSTANTIATE_TEST_SUITE_P(
    Precedence, RegistryLocationTest,
    ::testing::Values(LocationCase{"OwnVariable", "/own/place.db", "/data", "/own/place.db"},
                      LocationCase{"DataHome", nullptr, "/data", "/data/w36x/registry.db"},
                      LocationCase{"Home", nullptr, nullptr, "/home/.local/share/w36x/registry.db"},
                      LocationCase{"RelativeDataHome", nullptr, "relative/data",
                                   "/home/.local/share/w36x/registry.db"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folders are decided once for the registry and the log; a relative value, or no HOME,
// never makes a folder relative to the working directory or the root.
TEST(UserFolders, FollowTheBaseDirectoryRules) {
    const char* savedHome = std::getenv("HOME");
    // Copied, because the pointer from getenv may not stay valid once the environment is changed.
    const std::string home = savedHome ? savedHome : "";
    // Asks for the home folder while HOME is unset, which gives the fallback that the rows without
    // a usable HOME are compared with.
    const std::string passwdHome = [] {
        unsetenv("HOME");
        return win32::UserHomeFolder();
    }();
    ASSERT_FALSE(passwdHome.empty());
    EXPECT_EQ(passwdHome[0], '/');
    // Null in the first three fields means that the variable is unset. The folders are strings
    // because some are built from the fallback found at run time.
    struct Case {
        const char* home;
        const char* data;
        const char* state;
        std::string dataFolder, stateFolder;
    };
    const Case cases[] = {
        {"/h", "/d", "/s", "/d", "/s"},
        {"/h", nullptr, nullptr, "/h/.local/share", "/h/.local/state"},
        {"/h", "rel/d", "rel/s", "/h/.local/share", "/h/.local/state"},
        {nullptr, nullptr, "", passwdHome + "/.local/share", passwdHome + "/.local/state"},
        {"relative", nullptr, nullptr, passwdHome + "/.local/share", passwdHome + "/.local/state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(no HOME)") + " " + (c.data ? c.data : "-"));
        // Sets or removes all three variables in each round, so nothing carries over from the row
        // before.
        for (auto [name, value] : {std::pair{"HOME", c.home}, std::pair{"XDG_DATA_HOME", c.data},
                                   std::pair{"XDG_STATE_HOME", c.state}})
            value ? setenv(name, value, 1) : unsetenv(name);
        EXPECT_EQ(win32::UserDataFolder(), c.dataFolder);
        EXPECT_EQ(win32::UserStateFolder(), c.stateFolder);
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_STATE_HOME");
    // Puts HOME back as it was, including the case that it was not set at all, since later tests
    // in the same process share the environment.
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
