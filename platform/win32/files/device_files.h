// Files by name: devices ("\\.\NAME"), whose requests a kernel answers, and files on the
// mapped drive: CreateFileA and DeviceIoControl as Windows has them (CloseHandle closes them).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/win32/files/file_search.h"
#include "platform/win32/kernel/sync.h"
#include "platform/win32/win32_types.h"

using LPOVERLAPPED = struct OVERLAPPED*;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

constexpr LONG ERROR_FILE_EXISTS = 80;

extern "C" {
W32API HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
// Windows 9x: the handle a driver uses for an event of the caller's; 0 for anything but a live
// event.
W32API DWORD OpenVxDHandle(HANDLE event);
W32API BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength,
                            LPVOID output, DWORD outputLength, LPDWORD returned,
                            LPOVERLAPPED overlapped);
}

namespace w32 {

// A device opened by a caller; the kernel side answers its control requests.
class DeviceFile {
  public:
    virtual ~DeviceFile() = default;
    // ERROR_SUCCESS with the output bytes written in returned, or the request's error.
    virtual DWORD control(DWORD code, const void* input, DWORD inputLength, void* output,
                          DWORD outputLength, DWORD& returned) = 0;
};

// Opens the device of that name ("kranman" for "\\.\kranman"), or answers the error.
using DeviceOpener =
    std::function<std::unique_ptr<DeviceFile>(std::string_view name, DWORD& error)>;

// The kernel side that devices are opened on; none: no device exists (ERROR_FILE_NOT_FOUND).
W32API void SetDeviceOpener(DeviceOpener opener);

}  // namespace w32
