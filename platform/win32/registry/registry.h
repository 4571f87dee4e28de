// The registry: keys and typed values kept in one SQLite database file.
//
// The database is the one named by the environment variable W36X_REGISTRY, or
// $XDG_DATA_HOME/w36x/registry.db (~/.local/share/w36x/registry.db) when it is
// unset; RegistryUseDatabase switches to another file (":memory:" for a private
// in-memory store). Key and value names compare without regard to ASCII case.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

extern "C" {
W32API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
W32API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                            REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                            LPDWORD disposition);
W32API LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
W32API LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
W32API LONG RegCloseKey(HKEY key);
W32API LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                           DWORD size);
W32API LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD size);
W32API LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                          LPSTR keyClass, LPDWORD classChars, PFILETIME lastWrite);
W32API LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                          LPDWORD type, LPBYTE data, LPDWORD size);
W32API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
W32API LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
}

// Which database the registry uses.
W32API LONG RegistryUseDatabase(const std::string& path);
W32API std::string RegistryDatabasePath();

// One value of a RegistrySetValues call, as RegSetValueExA takes it.
struct RegistryValueWrite {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Sets every value under the key in one transaction: all of them, or on an error none.
// The values are checked as RegSetValueExA checks one.
W32API LONG RegistrySetValues(HKEY key, const std::vector<RegistryValueWrite>& values);

// Why the calling thread's last registry call failed, when it failed for another reason than
// a missing key, value or item: the database's or the system's words; empty otherwise.
W32API std::string RegistryLastFailure();
// "registry error N", and the last failure's reason after a comma when there is one.
W32API std::string RegistryErrorText(LONG error);
