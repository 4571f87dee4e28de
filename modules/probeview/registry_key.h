// A key below HKEY_LOCAL_MACHINE as the installation check reads it, closed with its holder,
// and the value tests of that check.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/win32/windows.h"

namespace probeview {

class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Closes what was open and opens path; false when it cannot be opened.
    bool open(const std::string& path, REGSAM access = KEY_READ);
    // A text value (up to 260 bytes); of several texts the first.
    std::optional<std::string> text(const char* name) const;
    // A 32-bit value.
    std::optional<DWORD> number(const char* name) const;
    // The name of subkey index; the enumeration's error otherwise.
    LONG subkey(DWORD index, std::string& name) const;

  private:
    HKEY key_ = nullptr;
};

// A compared value: 0 when it matches; code + 1 when it cannot be read, code + 2 when it
// differs. Texts compare without regard to case.
int TextIs(const RegistryKey& key, const char* name, const std::string& expected, int code);
int NumberIn(const RegistryKey& key, const char* name, std::initializer_list<DWORD> allowed,
             int code);
// 0 when the value can be read, else code.
int Readable(const RegistryKey& key, const char* name, int code);
int Opens(RegistryKey& key, const std::string& path, int code, REGSAM access = KEY_READ);
int Exists(const std::string& windowsPath, int code);

}  // namespace probeview
