/*
 * Reads and edits the device list in the registry and numbers its instances. An identifier is a
 * path below the Enum key, so listing walks its three levels and the deletions append to it. The
 * numbers live only in this process, in a map and a vector that are inverses of each other under
 * nodesMutex; removing a device from the registry leaves its number in place.
 */
#include "platform/win32/setupapi/device_tree.h"

#include <strings.h>

#include <map>
#include <mutex>

#include "platform/win32/registry/registry.h"
#include "platform/win32/services/registry_tree.h"

namespace w32 {

namespace {

std::vector<std::string> subkeys(const std::string& path) {
    return SubkeyNames(HKEY_LOCAL_MACHINE, path);
}

std::string instanceKey(const std::string& instanceId) {
    return std::string(kEnumKey) + "\\" + instanceId;
}

std::string textValue(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char text[512] = {};
    // One byte is held back so that the text stays terminated even if the stored value is not.
    DWORD type = 0, size = sizeof text - 1;
    const LONG error =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
}

// Makes identifiers that differ only in case one key, so they share a node number.
struct CaselessLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::mutex nodesMutex;
std::map<std::string, DWORD, CaselessLess> nodeOfInstance;
std::vector<std::string> instanceOfNode{""};  // node 0 is none

}  // namespace

std::vector<std::string> DeviceInstances(const std::string& enumerator) {
    std::vector<std::string> instances;
    const std::vector<std::string> enumerators =
        enumerator.empty() ? subkeys(kEnumKey) : std::vector<std::string>{enumerator};
    for (const std::string& e : enumerators) {
        const std::string enumPath = std::string(kEnumKey) + "\\" + e;
        for (const std::string& device : subkeys(enumPath))
            for (const std::string& instance : subkeys(enumPath + "\\" + device))
                instances.push_back(e + "\\" + device + "\\" + instance);
    }
    return instances;
}

std::string DeviceClassGuid(const std::string& instanceId) {
    return textValue(instanceKey(instanceId), "ClassGUID");
}

DWORD DevNodeOf(const std::string& instanceId) {
    std::lock_guard lock(nodesMutex);
    // The next number is the vector's size: the first instance gets 1, the second 2. emplace
    // changes nothing for a known identifier, so the vector grows only when an entry was added and
    // keeps the first spelling.
    const auto [found, added] = nodeOfInstance.emplace(instanceId, DWORD(instanceOfNode.size()));
    if (added)
        instanceOfNode.push_back(instanceId);
    return found->second;
}

std::optional<std::string> InstanceOfDevNode(DWORD devNode) {
    std::lock_guard lock(nodesMutex);
    if (devNode == 0 || devNode >= instanceOfNode.size())
        return std::nullopt;
    return instanceOfNode[devNode];
}

LONG DeleteDriverKey(const std::string& instanceId) {
    const std::string driver = textValue(instanceKey(instanceId), "Driver");
    // Without this test an empty name would leave a path that ends at the Class key shared by the
    // driver keys.
    if (driver.empty())
        return ERROR_FILE_NOT_FOUND;
    const LONG error = DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(kClassKey) + "\\" + driver);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, instanceKey(instanceId).c_str(), 0, KEY_ALL_ACCESS,
                      &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "Driver");
        RegCloseKey(key);
    }
    return error;
}

LONG DeleteDeviceParameters(const std::string& instanceId) {
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, instanceKey(instanceId) + "\\Device Parameters");
}

// Takes the "Driver" value away with the instance key, so DeleteDriverKey has to run before this
// to find the driver key.
LONG RemoveDeviceInstance(const std::string& instanceId) {
    const LONG error = DeleteKeyTree(HKEY_LOCAL_MACHINE, instanceKey(instanceId));
    if (error != ERROR_SUCCESS)
        return error;
    // Cuts the last part off: ROOT\X\0000 gives ROOT\X, which goes only when no other instance is
    // below it. The enumerator's key stays.
    const std::string device = instanceKey(instanceId.substr(0, instanceId.rfind('\\')));
    if (subkeys(device).empty())
        DeleteKeyTree(HKEY_LOCAL_MACHINE, device);
    return ERROR_SUCCESS;
}

}  // namespace w32
