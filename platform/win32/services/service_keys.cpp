/*
 * Converts between a ServiceConfig and the values of the service's registry key. Writing creates
 * the key if needed and stores the values one after another; reading goes back through small typed
 * helpers that treat a missing or unreadable value as absent. "Type" decides whether a key is a
 * service at all, for both directions. Deletion is split into setting a flag and removing the key,
 * which are separate calls.
 */
#include "platform/win32/services/service_keys.h"

#include "platform/win32/registry/registry.h"
#include "platform/win32/services/registry_tree.h"
#include "platform/win32/services/services.h"

namespace w32 {

namespace {

// Holds a key open for one scope and closes it on every return path. Copying is disabled because
// two owners would close the same handle twice.
class OpenedKey {
  public:
    explicit OpenedKey(const std::string& path, REGSAM access = KEY_READ) {
        // A failed open leaves a null key, which callers must test before reading.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~OpenedKey() {
        if (key_)
            RegCloseKey(key_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Returns a number only if the value is a REG_DWORD of exactly four bytes, so a text value under
// the same name counts as missing.
std::optional<DWORD> readDword(HKEY key, const char* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

// Asks for the size first, then for the data. The raw bytes are returned with their terminators,
// which splitMulti and firstText rely on to find where texts end. The registry type is not
// checked.
std::string readText(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    // Shrinks to the size the second call reported, which can be less than the first.
    text.resize(size);
    return text;
}

// Reads "a\0b\0\0" as a and b: the items start at 0 and 2, and the empty one at 4 ends the list.
// Data that lacks its last terminator still yields its final item.
std::vector<std::string> splitMulti(const std::string& data) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find('\0', start);
        const std::string item = data.substr(start, end == std::string::npos ? end : end - start);
        if (item.empty())
            break;
        items.push_back(item);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return items;
}

// The first text of a value, without its terminator.
std::string firstText(const std::string& data) {
    return data.substr(0, data.find('\0'));
}

LONG writeDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

LONG writeText(HKEY key, const char* name, DWORD type, const std::string& text) {
    // The stored size counts the terminating null, as registry text values require.
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD(text.size() + 1));
}

// Ends each item with a null and the list with one more, so a and b take 5 bytes and an empty list
// is a single null.
LONG writeMulti(HKEY key, const char* name, const std::vector<std::string>& items) {
    std::string data;
    for (const std::string& item : items)
        data += item + '\0';
    data += '\0';
    return RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                          DWORD(data.size()));
}

// Writes in a fixed order and stops at the first error, which it returns. Group, account and
// dependency values are skipped when there is nothing to store, so they read back as empty.
LONG writeValues(HKEY key, const ServiceConfig& c) {
    LONG error = writeDword(key, "Type", c.type);
    if (error == ERROR_SUCCESS)
        error = writeDword(key, "Start", c.start);
    if (error == ERROR_SUCCESS)
        error = writeDword(key, "ErrorControl", c.errorControl);
    if (error == ERROR_SUCCESS)
        error = writeText(key, "ImagePath", REG_EXPAND_SZ, c.imagePath);
    if (error == ERROR_SUCCESS)
        error = writeText(key, "DisplayName", REG_SZ, c.displayName);
    if (error == ERROR_SUCCESS && !c.group.empty())
        error = writeText(key, "Group", REG_SZ, c.group);
    if (error == ERROR_SUCCESS && !c.objectName.empty())
        error = writeText(key, "ObjectName", REG_SZ, c.objectName);
    if (error == ERROR_SUCCESS && c.hasDependencies)
        error = writeMulti(key, "DependOnService", c.dependOnService);
    if (error == ERROR_SUCCESS && !c.dependOnGroup.empty())
        error = writeMulti(key, "DependOnGroup", c.dependOnGroup);
    return error;
}

}  // namespace

std::string ServiceKeyPath(const std::string& name) {
    return std::string(kServicesKey) + "\\" + name;
}

LONG WriteServiceKey(const ServiceConfig& config) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (const LONG error =
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, ServiceKeyPath(config.name).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition);
        error != ERROR_SUCCESS) {
        return error;
    }
    // A key without "Type" (one that only holds a driver's Parameters so far) is no service.
    if (disposition != REG_CREATED_NEW_KEY && readDword(key, "Type")) {
        RegCloseKey(key);
        return ERROR_SERVICE_EXISTS;
    }
    const LONG error = writeValues(key, config);
    RegCloseKey(key);
    // Removes a half-written key only if this call created it. A key that was there before may
    // hold a driver's parameters, which must survive.
    if (error != ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY)
        DeleteKeyTree(HKEY_LOCAL_MACHINE, ServiceKeyPath(config.name));
    return error;
}

std::optional<ServiceConfig> ReadServiceKey(const std::string& name) {
    OpenedKey key(ServiceKeyPath(name));
    if (!key.get())
        return std::nullopt;
    ServiceConfig c;
    c.name = name;
    const auto type = readDword(key.get(), "Type");
    if (!type)
        return std::nullopt;
    c.type = *type;
    // Missing start and error control values fall back to demand start and normal error handling;
    // only "Type" is required.
    c.start = readDword(key.get(), "Start").value_or(SERVICE_DEMAND_START);
    c.errorControl = readDword(key.get(), "ErrorControl").value_or(SERVICE_ERROR_NORMAL);
    c.imagePath = firstText(readText(key.get(), "ImagePath"));
    c.group = firstText(readText(key.get(), "Group"));
    c.displayName = firstText(readText(key.get(), "DisplayName"));
    c.objectName = firstText(readText(key.get(), "ObjectName"));
    c.dependOnService = splitMulti(readText(key.get(), "DependOnService"));
    c.dependOnGroup = splitMulti(readText(key.get(), "DependOnGroup"));
    return c;
}

bool ServiceMarkedForDelete(const std::string& name) {
    OpenedKey key(ServiceKeyPath(name));
    // A missing key counts as not marked, and so does a flag of 0.
    return key.get() && readDword(key.get(), "DeleteFlag").value_or(0) != 0;
}

LONG MarkServiceForDelete(const std::string& name) {
    OpenedKey key(ServiceKeyPath(name), KEY_ALL_ACCESS);
    if (!key.get())
        return ERROR_SERVICE_DOES_NOT_EXIST;
    return writeDword(key.get(), "DeleteFlag", 1);
}

// Takes everything below the key with it, including a driver's Parameters.
LONG DeleteServiceKey(const std::string& name) {
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, ServiceKeyPath(name));
}

}  // namespace w32
