// CM_Get_Device_IDW, as both libraries export it.
#pragma once

#include "platform/win32/setupapi/setupapi.h"

namespace w32 {

W32API CONFIGRET DeviceIdOf(DEVINST devInst, PWSTR buffer, ULONG bufferLength, ULONG flags);

}  // namespace w32
