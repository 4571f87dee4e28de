// libcfgmgr32: the configuration manager's calls over the device list.
#include "platform/win32/kernel/module_declaration.h"
#include "platform/win32/setupapi/device_id.h"

CONFIGRET CM_Get_Device_IDW(DEVINST devInst, PWSTR buffer, ULONG bufferLength, ULONG flags) {
    return w32::DeviceIdOf(devInst, buffer, bufferLength, flags);
}

W32_DECLARE_MODULE(nullptr, nullptr);
