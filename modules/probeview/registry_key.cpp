/*
 * Holds one registry handle per object and turns reads into optionals, from which the free
 * functions make step codes, 0 for a pass. A text or number read on a key that is not open gives
 * no value rather than an error of its own, so the caller sees the same code as for a missing
 * value.
 */
#include "modules/probeview/registry_key.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "modules/probeview/system_files.h"

namespace probeview {
namespace {

constexpr DWORD kTextBytes = 260;
constexpr int kPathChars = 260;

}  // namespace

RegistryKey::~RegistryKey() {
    if (key_)
        RegCloseKey(key_);
}

bool RegistryKey::open(const std::string& path, REGSAM access) {
    if (key_)
        RegCloseKey(key_);
    // Reset first, so that a failed open leaves the object empty and the destructor does not close
    // the old handle again.
    key_ = nullptr;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_) == ERROR_SUCCESS;
}

std::optional<std::string> RegistryKey::text(const char* name) const {
    char data[kTextBytes + 1] = {};
    DWORD type = 0;
    DWORD size = kTextBytes;
    if (!key_ || RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                  &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
        return std::nullopt;
    // Stored texts may lack a terminator, so size bounds the search; the first zero byte ends the
    // text, which leaves the first string of a REG_MULTI_SZ.
    return std::string(data, strnlen(data, size));
}

std::optional<DWORD> RegistryKey::number(const char* name) const {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (!key_ ||
        RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

LONG RegistryKey::subkey(DWORD index, std::string& name) const {
    char buffer[kPathChars] = {};
    DWORD chars = sizeof buffer;
    const LONG error =
        RegEnumKeyExA(key_, index, buffer, &chars, nullptr, nullptr, nullptr, nullptr);
    // On success chars excludes the terminator; on an error name is left as it was.
    if (error == ERROR_SUCCESS)
        name.assign(buffer, chars);
    return error;
}

int TextIs(const RegistryKey& key, const char* name, const std::string& expected, int code) {
    const std::optional<std::string> value = key.text(name);
    if (!value)
        return code + 1;
    return strcasecmp(value->c_str(), expected.c_str()) == 0 ? 0 : code + 2;
}

int NumberIn(const RegistryKey& key, const char* name, std::initializer_list<DWORD> allowed,
             int code) {
    const std::optional<DWORD> value = key.number(name);
    if (!value)
        return code + 1;
    return std::find(allowed.begin(), allowed.end(), *value) != allowed.end() ? 0 : code + 2;
}

// Values of other types, such as binary, count as unreadable.
int Readable(const RegistryKey& key, const char* name, int code) {
    return key.text(name) || key.number(name) ? 0 : code;
}

int Opens(RegistryKey& key, const std::string& path, int code, REGSAM access) {
    return key.open(path, access) ? 0 : code;
}

int Exists(const std::string& windowsPath, int code) {
    return FileExists(windowsPath) ? 0 : code;
}

}  // namespace probeview
