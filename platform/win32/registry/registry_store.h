// The registry database: a tree of keys, each with typed values, in one SQLite file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/registry/registry.h"

namespace win32 {

using KeyId = int64_t;

// The predefined roots, in the order of their handle values (0x80000000 + index).
constexpr const char* kRootKeyNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                         "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
constexpr KeyId kFirstRootKey = 1;
constexpr KeyId kRootKeyCount = std::size(kRootKeyNames);

inline bool isRootKey(KeyId key) {
    return key >= kFirstRootKey && key < kFirstRootKey + kRootKeyCount;
}

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct NamedValue {
    std::string name;
    RegistryValue value;
};

struct Subkey {
    std::string name;
    uint64_t lastWrite = 0;  // 100-ns intervals since 1601-01-01 UTC
};

// Every call answers ERROR_SUCCESS or the registry error code of what went wrong.
// Names compare without regard to ASCII case; every write is one transaction.
class RegistryStore {
  public:
    static LONG open(const std::string& path, std::unique_ptr<RegistryStore>& store);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::string& path() const { return path_; }

    // ERROR_KEY_DELETED when the key no longer exists.
    LONG checkKey(KeyId key);

    // Follows the names down from parent; ERROR_FILE_NOT_FOUND when a level is missing.
    LONG openPath(KeyId parent, std::span<const std::string> names, KeyId& key);
    // Like openPath, making the missing levels; created tells whether the last was new.
    LONG createPath(KeyId parent, std::span<const std::string> names, KeyId& key, bool& created);
    // ERROR_ACCESS_DENIED for a root or a key that has subkeys.
    LONG deleteKey(KeyId key);

    LONG setValue(KeyId key, std::string_view name, DWORD type, std::span<const BYTE> data);
    // Every value, or none of them, in one transaction.
    LONG setValues(KeyId key, std::span<const RegistryValueWrite> values);
    LONG queryValue(KeyId key, std::string_view name, RegistryValue& value);
    LONG deleteValue(KeyId key, std::string_view name);

    // Subkeys by name (without regard to case), values in the order they were
    // first created; ERROR_NO_MORE_ITEMS past the end.
    LONG subkeyAt(KeyId key, DWORD index, Subkey& subkey);
    LONG valueAt(KeyId key, DWORD index, NamedValue& value);

  private:
    RegistryStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    LONG createSchema();
    LONG findChild(KeyId parent, const std::string& name, KeyId& child);
    LONG touch(KeyId key);
    // Inside a transaction.
    LONG writeValue(KeyId key, std::string_view name, DWORD type, std::span<const BYTE> data);
    // A database whose pages do not hold together is refused at open.
    LONG checkIntegrity();

    sqlite3* db_;
    std::string path_;
};

}  // namespace win32
