// Where a service is kept: its key HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>
// with Windows' value names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

namespace w32 {

inline constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";

struct ServiceConfig {
    std::string name;
    DWORD type = 0;           // "Type"
    DWORD start = 0;          // "Start"
    DWORD errorControl = 0;   // "ErrorControl"
    std::string imagePath;    // "ImagePath" (REG_EXPAND_SZ)
    std::string group;        // "Group", absent when empty
    std::string displayName;  // "DisplayName"
    std::string
        objectName;  // "ObjectName": the account, or a driver's object name; absent when empty
    std::vector<std::string> dependOnService;  // "DependOnService" (REG_MULTI_SZ)
    std::vector<std::string> dependOnGroup;    // "DependOnGroup", the entries given with '+'
    bool hasDependencies = false;              // a dependency list was given, maybe empty
};

std::string ServiceKeyPath(const std::string& name);
// Writes the configuration's values into the service's key, made when missing;
// ERROR_SERVICE_EXISTS when the key holds a service (a "Type") already.
LONG WriteServiceKey(const ServiceConfig& config);
// The configuration as stored; none when the key or its "Type" is missing.
std::optional<ServiceConfig> ReadServiceKey(const std::string& name);
// "DeleteFlag", as Windows marks a service that goes once its last handle is closed.
bool ServiceMarkedForDelete(const std::string& name);
LONG MarkServiceForDelete(const std::string& name);
LONG DeleteServiceKey(const std::string& name);

}  // namespace w32
