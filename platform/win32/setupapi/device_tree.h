// The device list of the configuration manager, kept where Windows keeps it in the registry
// store: each device instance is a key below HKLM\SYSTEM\CurrentControlSet\Enum, named
// <enumerator>\<device>\<instance> as its identifier is, whose "ClassGUID" names its class and
// whose "Driver" names its driver key below HKLM\SYSTEM\CurrentControlSet\Control\Class.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

namespace w32 {

inline constexpr char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum";
inline constexpr char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class";
// The class of the devices Windows makes for drivers that are not Plug and Play.
inline constexpr char kLegacyDriverClass[] = "{8ECC055D-047F-11D1-A537-0000F8753ED1}";

// The instance identifiers below Enum, of one enumerator when one is named, in the store's order.
W32API std::vector<std::string> DeviceInstances(const std::string& enumerator);
// The instance's "ClassGUID" text; empty when it has none.
W32API std::string DeviceClassGuid(const std::string& instanceId);

// Device node numbers: one per instance identifier (any case) for the process's life.
W32API DWORD DevNodeOf(const std::string& instanceId);
W32API std::optional<std::string> InstanceOfDevNode(DWORD devNode);

// The driver key that "Driver" names, and the value itself.
W32API LONG DeleteDriverKey(const std::string& instanceId);
// The instance's "Device Parameters".
W32API LONG DeleteDeviceParameters(const std::string& instanceId);
// The instance key with everything below it; its device key too when no instance is left.
W32API LONG RemoveDeviceInstance(const std::string& instanceId);

}  // namespace w32
