// CheckDriver: is the management driver there and ready? One query of its device, opened and
// closed around it; the open count and the handle live as long as the library.
#include <cstdint>

#include "interface/kranman/binding.h"
#include "platform/win32/files/device_files.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/kernel/version.h"
#include "setup/deployaid/deployaid.h"

namespace {

constexpr DWORD kAnswerBytes = sizeof(KranmanRunningOutput);

struct DriverHandle {
    unsigned openCount = 0;
    HANDLE device = INVALID_HANDLE_VALUE;
    // Windows 9x: the system library that provides OpenVxDHandle.
    HMODULE vxdLibrary = nullptr;
};
DriverHandle driver;

bool onWindows9x() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// On Windows 9x opening the dynamic driver's name loads it.
HANDLE openDevice() {
    if (!onWindows9x()) {
        return CreateFileA("\\\\.\\kranman", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    driver.vxdLibrary = LoadLibraryA("KERNEL32");
    if (driver.vxdLibrary)
        GetProcAddress(driver.vxdLibrary, "OpenVxDHandle");
    const HANDLE device = CreateFileA("\\\\.\\kranman.vxd", 0, 0, nullptr, CREATE_NEW,
                                      FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (device == INVALID_HANDLE_VALUE && driver.vxdLibrary) {
        FreeLibrary(driver.vxdLibrary);
        driver.vxdLibrary = nullptr;
    }
    return device;
}

bool openDriver() {
    if (driver.openCount == 0) {
        driver.device = openDevice();
        if (driver.device == INVALID_HANDLE_VALUE)
            return false;
    }
    ++driver.openCount;
    return true;
}

void closeDriver() {
    if (--driver.openCount != 0)
        return;
    CloseHandle(driver.device);
    driver.device = INVALID_HANDLE_VALUE;
    if (driver.vxdLibrary) {
        FreeLibrary(driver.vxdLibrary);
        driver.vxdLibrary = nullptr;
    }
}

// The answer's second word; 0 when the request failed.
uint32_t queryRunning() {
    uint32_t answer[kAnswerBytes / 4] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(driver.device, IOCTL_KRANMAN_RUNNING, nullptr, 0, answer, kAnswerBytes,
                         &returned, nullptr)) {
        return 0;
    }
    return answer[1];
}

}  // namespace

int CheckDriver() {
    if (!openDriver())
        return 0;
    const uint32_t running = queryRunning();
    closeDriver();
    return running != 0 ? 1 : 0;
}
