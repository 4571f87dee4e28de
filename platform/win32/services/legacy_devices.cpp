/*
 * Writes and removes the registry entries of a driver service's legacy device. Both directions
 * derive the key from the service name through deviceKey, so they agree on its place. Adding fills
 * the instance key 0000, while removing deletes its parent with everything below it.
 */
#include "platform/win32/services/legacy_devices.h"

#include <cctype>

#include "platform/win32/registry/registry.h"
#include "platform/win32/services/registry_tree.h"
#include "platform/win32/setupapi/device_tree.h"

namespace w32 {

namespace {

std::string deviceKey(const std::string& service) {
    std::string key = std::string(kEnumKey) + "\\Root\\LEGACY_";
    // A service mydrv gives a key ending in LEGACY_MYDRV. The cast matters because toupper is
    // undefined for negative char values.
    for (char c : service)
        key += char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

void setText(HKEY key, const char* name, const std::string& text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD(text.size() + 1));
}

}  // namespace

void AddLegacyDevice(const ServiceConfig& config) {
    HKEY key = nullptr;
    // A failure is dropped silently: the caller gets no result and goes on.
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, (deviceKey(config.name) + "\\0000").c_str(), &key) !=
        ERROR_SUCCESS) {
        return;
    }
    setText(key, "Service", config.name);
    setText(key, "ClassGUID", kLegacyDriverClass);
    setText(key, "Class", "LegacyDriver");
    setText(key, "DeviceDesc", config.displayName);
    const DWORD legacy = 1;
    RegSetValueExA(key, "Legacy", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&legacy),
                   sizeof legacy);
    RegCloseKey(key);
}

void RemoveLegacyDevice(const std::string& service) {
    DeleteKeyTree(HKEY_LOCAL_MACHINE, deviceKey(service));
}

}  // namespace w32
