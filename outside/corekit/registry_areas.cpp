#include "outside/corekit/registry_areas.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* areaKeys[] = {
    kInstallationDataKey,
    kGlobalSettingsKey,
    "SOFTWARE\\W36x\\Profiles",
    nullptr,
    nullptr,
    "SOFTWARE\\W36x\\Country Data",
};

class Key {
  public:
    Key(int area, const char* path, REGSAM access, bool create)
        : key_(OpenRegistryArea(area, path, access, create)) {}
    ~Key() {
        if (key_)
            RegCloseKey(key_);
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_;
};

}  // namespace

std::string RegistryAreaKey(int area) {
    if (area < 0 || area >= static_cast<int>(std::size(areaKeys)) || !areaKeys[area])
        return {};
    return areaKeys[area];
}

HKEY OpenRegistryArea(int area, const char* path, REGSAM access, bool create, LONG* error) {
    LONG ignored = ERROR_SUCCESS;
    // One name for the caller's variable or the local one, so the code below stores the status
    // without testing for null.
    LONG& status = error ? *error : ignored;
    std::string key = RegistryAreaKey(area);
    // Set before the lookup result is tested, so an unknown area reports this code; for a known
    // area the open or create call replaces it.
    status = ERROR_BADKEY;
    if (key.empty())
        return nullptr;
    // Area 2 with path "Office" gives SOFTWARE\W36x\Profiles\Office. A null or empty path adds no
    // backslash and names the area's key itself.
    if (path && *path)
        key += std::string("\\") + path;
    HKEY result = nullptr;
    status = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, access, nullptr, &result, nullptr)
                    : RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, access, &result);
    return status == ERROR_SUCCESS ? result : nullptr;
}

int GetRegistrySubInt(int area, const char* path, const char* name, int* out) {
    Key key(area, path, KEY_QUERY_VALUE, false);
    if (!key.get() || !out)
        return 0;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The value goes to a local first, so *out keeps its old content when the value is absent, not
    // a REG_DWORD or of another size.
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return 0;
    *out = static_cast<int>(value);
    return 1;
}

int GetRegistrySubStr(int area, const char* path, const char* name, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Done before the key is opened, so that each later failure leaves an empty text.
    buffer[0] = '\0';
    Key key(area, path, KEY_QUERY_VALUE, false);
    DWORD type = 0;
    DWORD bytes = 0;
    // This query passes no data buffer: it only learns the type and the byte count for the
    // allocation.
    if (!key.get() ||
        RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    std::vector<BYTE> text(bytes);
    if (RegQueryValueExA(key.get(), name, nullptr, &type, text.data(), &bytes) != ERROR_SUCCESS)
        return 0;
    // The search is bounded by the stored bytes as well as by the vector, because the data may
    // lack a terminator.
    const auto end =
        std::find(text.begin(), text.begin() + std::min<size_t>(bytes, text.size()), 0);
    // One place is kept for the terminator: "abcdef" read with size 4 copies min(6, 3) = 3
    // characters, "abc", and puts the zero at buffer[3].
    const size_t length = std::min<size_t>(end - text.begin(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return 1;
}

int SetRegistrySubInt(int area, const char* path, const char* name, int value) {
    Key key(area, path, KEY_SET_VALUE, true);
    DWORD data = static_cast<DWORD>(value);
    return key.get() &&
           RegSetValueExA(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof(data)) == ERROR_SUCCESS;
}

int SetRegistrySubStr(int area, const char* path, const char* name, const char* text) {
    Key key(area, path, KEY_SET_VALUE, true);
    return key.get() && text &&
           RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

// A key name cut short would name another key: one too long for the buffer is refused.
int GetHeronTCPIPSettingRegDir95(char* buffer) {
    // One char more than callers provide, so that a value of 260 or more characters shows up with
    // length 260 and is refused below. The longest accepted text has 259 characters and fills the
    // caller's 260 with its terminator.
    char text[TcpipSettingsKeyChars + 1];
    if (!buffer || !GetRegistrySubStr(0, "Installation", "TcpipSettingsKey", text, sizeof text))
        return 0;
    const size_t length = std::strlen(text);
    if (length == 0 || length >= TcpipSettingsKeyChars)
        return 0;
    std::memcpy(buffer, text, length + 1);
    return 1;
}
