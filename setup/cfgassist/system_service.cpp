// The user-mode system service the setup script installs and removes, and the script's trace
// message.
#include <string>

#include "platform/win32/kernel/sync.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/services.h"
#include "platform/win32/user/user.h"
#include "setup/cfgassist/card_values.h"
#include "setup/cfgassist/cfgassist.h"

namespace {

constexpr char kInstallationKey[] = "SOFTWARE\\Orvek\\W36x WLAN Card\\Installation";
constexpr DWORD kPathBytes = 260;
constexpr DWORD kInteractiveOwnProcess = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;

// Gives back the 0 of a failed export, so a caller can report and leave in one statement.
int refuse(const char* message, LPSTR* result) {
    MessageBoxA(nullptr, message, "InstallSystemService", MB_OK);
    *result = cfgassist::kDummy;
    return 0;
}

// "BaseDirectory" of the installation; empty when it cannot be read.
std::string baseDirectory() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallationKey, 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    char path[kPathBytes + 1] = {};  // a value of 260 bytes without its terminator stays one
    DWORD size = kPathBytes;
    const LONG error = RegQueryValueExA(key, "BaseDirectory", nullptr, nullptr,
                                        reinterpret_cast<BYTE*>(path), &size);
    // Closed before the result is looked at, so both outcomes release the key.
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::string(path) : std::string();
}

}  // namespace

int InstallSystemService(DWORD count, LPSTR arguments[], LPSTR* result) {
    // The three arguments are the service name, the display name and the image's path below the
    // base directory.
    if (count != 3)
        return refuse("Not enough actual parameters.", result);
    const std::string base = baseDirectory();
    if (base.empty())
        return refuse("Cannot Find Orvek W362 Installation Path!", result);
    // With a base of C:\Card and an argument of svc.exe this gives C:\Card\svc.exe.
    const std::string image = base + "\\" + arguments[2];
    // Opened after the checks, so the refusals above have no handle to close.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return refuse("Can't open service manager.", result);
    // A service that exists already is no failure.
    SC_HANDLE service =
        CreateServiceA(manager, arguments[0], arguments[1], SERVICE_ALL_ACCESS,
                       kInteractiveOwnProcess, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                       image.c_str(), nullptr, nullptr, "", nullptr, nullptr);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    *result = cfgassist::kDummy;
    return 1;
}

int RemoveSystemService(DWORD count, LPSTR arguments[], LPSTR* result) {
    *result = cfgassist::kDummy;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // arguments[0] is read when there is at least one argument. A missing argument, a service that
    // cannot be opened and an unopened manager all end in the 0 below, without a message box.
    SC_HANDLE service =
        manager && count >= 1 ? OpenServiceA(manager, arguments[0], SERVICE_ALL_ACCESS) : nullptr;
    if (!service) {
        if (manager)
            CloseServiceHandle(manager);
        return 0;
    }
    SERVICE_STATUS status{};
    // A service that is not running refuses the stop and goes straight to deletion.
    if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        Sleep(1000);
        // Looks once a second until the service has left SERVICE_STOP_PENDING or cannot be
        // queried.
        while (QueryServiceStatus(service, &status) &&
               status.dwCurrentState == SERVICE_STOP_PENDING)
            Sleep(1000);
    }
    // Windows marks the service and drops it once it has stopped and its handles are closed, hence
    // the wait before and the closes after.
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 1;
}

int MGBOX(DWORD count, LPSTR arguments[], LPSTR* result) {
    // Without arguments the box is shown empty, as arguments[0] may not be read then.
    MessageBoxA(nullptr, count >= 1 ? arguments[0] : "", "INF Trace", MB_OK);
    *result = cfgassist::kDummy;
    return 1;
}
