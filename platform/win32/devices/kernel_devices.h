// The devices of the miniport host's device namespace, opened from user mode: "\\.\NAME" is
// "\Device\NAME" (as if every driver made the usual link), and each DeviceIoControl is one
// buffered device-control request sent to it and waited for.
//
// Requests need a running miniport host, which plays the kernel (NdisKernel keeps one).
#pragma once

#include "platform/win32/win32_types.h"

namespace w32 {

// Makes CreateFileA reach the device namespace (SetDeviceOpener).
W32API void OpenDevicesInKernel();

}  // namespace w32
