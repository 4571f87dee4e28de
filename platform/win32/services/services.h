// The service control manager of the Windows NT family (on Windows 9x OpenSCManagerA fails with
// ERROR_CALL_NOT_IMPLEMENTED): services kept where Windows keeps them, one key each under
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services with Windows' value names, and the
// running state of each service in this process.
//
// A kernel driver service starts when its image file exists and its kernel loads it (see
// kernel_drivers.h); an own-process service would run a Windows program, of which none
// exists here, so its start fails as a missing program's does. Starts and stops run on a
// thread of the manager: the service reports SERVICE_START_PENDING or SERVICE_STOP_PENDING
// until the driver's load or unload has returned.
#pragma once

#include "platform/win32/win32_types.h"

struct ServiceHandleRecord;
using SC_HANDLE = ServiceHandleRecord*;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x2;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_ERROR_SEVERE = 2;
constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;

constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_ACCEPT_STOP = 1;

constexpr DWORD DELETE = 0x10000;
constexpr DWORD SC_MANAGER_CONNECT = 0x1;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x2;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x4;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x1;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x2;
constexpr DWORD SERVICE_QUERY_STATUS = 0x4;
constexpr DWORD SERVICE_START = 0x10;
constexpr DWORD SERVICE_STOP = 0x20;
constexpr DWORD SERVICE_INTERROGATE = 0x80;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

constexpr LONG ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr LONG ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr LONG ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr LONG ERROR_INVALID_SERVICE_ACCOUNT = 1057;
constexpr LONG ERROR_SERVICE_DISABLED = 1058;
constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr LONG ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr LONG ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr LONG ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr LONG ERROR_SERVICE_EXISTS = 1073;
constexpr LONG ERROR_INVALID_COMPUTERNAME = 1210;

extern "C" {
W32API SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access);
W32API SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR displayName, DWORD access,
                                DWORD type, DWORD start, DWORD errorControl, LPCSTR binaryPath,
                                LPCSTR group, LPDWORD tag, LPCSTR dependencies, LPCSTR account,
                                LPCSTR password);
W32API SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access);
W32API BOOL StartServiceA(SC_HANDLE service, DWORD argumentCount, LPCSTR* arguments);
W32API BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
W32API BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
W32API BOOL DeleteService(SC_HANDLE service);
W32API BOOL CloseServiceHandle(SC_HANDLE handle);
}
