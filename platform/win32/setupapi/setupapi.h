// The SetupAPI and configuration-manager calls over the device list (device_tree.h), in the
// libraries "setupapi.dll" (libsetupapi.so: the SetupDi calls and CM_Get_Device_IDW, as
// Windows' exports them) and "cfgmgr32.dll" (libcfgmgr32.so: CM_Get_Device_IDW).
#pragma once

#include "platform/win32/win32_types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using LPGUID = GUID*;
using PCWSTR = const WCHAR*;
using PWSTR = WCHAR*;

using HDEVINFO = void*;
using DEVINST = DWORD;
using CONFIGRET = DWORD;

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SP_DEVINFO_DATA) == 28);
#endif

constexpr DWORD DIGCF_DEFAULT = 0x1;
constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_ALLCLASSES = 0x4;
constexpr DWORD DIGCF_PROFILE = 0x8;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
constexpr DWORD DICS_FLAG_GLOBAL = 0x1;
constexpr DWORD DICS_FLAG_CONFIGSPECIFIC = 0x2;
constexpr DWORD DIREG_DEV = 0x1;
constexpr DWORD DIREG_DRV = 0x2;
constexpr DWORD DIREG_BOTH = 0x4;

constexpr CONFIGRET CR_SUCCESS = 0x0;
constexpr CONFIGRET CR_INVALID_POINTER = 0x3;
constexpr CONFIGRET CR_INVALID_FLAG = 0x4;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x5;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0xD;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;

constexpr LONG ERROR_INVALID_FLAGS = 1004;
constexpr LONG ERROR_INVALID_USER_BUFFER = 1784;
constexpr LONG ERROR_NO_SUCH_DEVINST = static_cast<LONG>(0xE000020B);
constexpr LONG ERROR_KEY_DOES_NOT_EXIST = static_cast<LONG>(0xE0000204);

namespace w32 {
// The text form "{8ECC055D-047F-11D1-A537-0000F8753ED1}" of a class.
W32API bool GuidFromText(const char* text, GUID& guid);
}  // namespace w32

extern "C" {
// Flags: none or DIGCF_ALLCLASSES (the class is then not looked at); others answer
// ERROR_INVALID_FLAGS. A set lists the instances of the enumerator (all with none) whose class
// is the one given.
W32API HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                     DWORD flags);
W32API BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
W32API BOOL SetupDiDeleteDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD scope,
                                   DWORD hardwareProfile, DWORD keyType);
W32API BOOL SetupDiRemoveDevice(HDEVINFO set, PSP_DEVINFO_DATA data);
W32API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
W32API CONFIGRET CM_Get_Device_IDW(DEVINST devInst, PWSTR buffer, ULONG bufferLength, ULONG flags);
}
