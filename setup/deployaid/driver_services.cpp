// The two kernel-driver services: created, started and removed through the service control
// manager.
#include "platform/win32/kernel/sync.h"
#include "platform/win32/services/services.h"
#include "setup/deployaid/deployaid.h"

namespace {

// What differs between the two services; install adds what they share, such as the kernel-driver
// type, normal error control and full access.
struct DriverService {
    const char* name;
    const char* displayName;
    DWORD start;
    // Relative to the Windows directory, which is how the system resolves a driver's image path
    // that has no leading backslash.
    const char* imagePath;
    const char* group;
};

// The export ending in KRAN makes the management driver's service, the one ending in kranman
// the miniport's: the names are crossed.
constexpr DriverService kManagementService = {"kranman", "Orvek W362 Management",
                                              SERVICE_BOOT_START, "System32\\drivers\\KRANMAN.sys",
                                              "Extended base"};
// Loaded on request, unlike the management driver, which the boot loader brings in before the
// service control manager runs.
constexpr DriverService kMiniportService = {"KRAN", "Orvek W362/W363 Wireless LAN Card",
                                            SERVICE_DEMAND_START, "System32\\drivers\\KRAN.sys",
                                            "NDIS"};

constexpr DWORD kPollMilliseconds = 100;

// The manager and one service, closed on every path.
class OpenService {
  public:
    // A null name opens the manager alone, which is what install needs, as its service does not
    // exist yet. Either handle can stay null, so callers test the one they use.
    explicit OpenService(const char* name) {
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager_ && name)
            service_ = OpenServiceA(manager_, name, SERVICE_ALL_ACCESS);
    }
    ~OpenService() {
        if (service_)
            CloseServiceHandle(service_);
        if (manager_)
            CloseServiceHandle(manager_);
    }
    // A copy would close the same handles a second time.
    OpenService(const OpenService&) = delete;
    OpenService& operator=(const OpenService&) = delete;

    SC_HANDLE manager() const { return manager_; }
    SC_HANDLE service() const { return service_; }
    // Polls the status every 100 ms while it reports the pending state.
    void waitWhile(DWORD pending) const {
        SERVICE_STATUS status{};
        // A failed query ends the loop as well as a changed state.
        while (QueryServiceStatus(service_, &status) && status.dwCurrentState == pending)
            Sleep(kPollMilliseconds);
    }

  private:
    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
};

int install(const DriverService& s) {
    const OpenService scm(nullptr);
    if (!scm.manager())
        return 0;
    // Creation fails when the name is already registered, and that existing service keeps its
    // settings.
    SC_HANDLE created = CreateServiceA(scm.manager(), s.name, s.displayName, SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, s.start, SERVICE_ERROR_NORMAL,
                                       s.imagePath, s.group, nullptr, "", nullptr, nullptr);
    if (!created)
        return 0;
    // This releases only the handle; the service stays registered.
    CloseServiceHandle(created);
    return 1;
}

}  // namespace

int InstallMyServiceKRAN() {
    return install(kManagementService);
}

int InstallMyServicekranman() {
    return install(kMiniportService);
}

int UninstallService(const char* service) {
    const OpenService open(service);
    if (!open.service())
        return 0;
    SERVICE_STATUS status{};
    // A refused stop, for instance because the driver is not running, does not prevent the
    // deletion. The wait matters because a service marked for deletion goes away only once it has
    // stopped and its handles are closed.
    if (ControlService(open.service(), SERVICE_CONTROL_STOP, &status))
        open.waitWhile(SERVICE_STOP_PENDING);
    return DeleteService(open.service()) ? 1 : 0;
}

int StartMyService(const char* service) {
    const OpenService open(service);
    if (!open.service())
        return 0;
    const BOOL accepted = StartServiceA(open.service(), 0, nullptr);
    // StartServiceA can return before the driver has finished starting. The answer below still
    // tells only whether the request was accepted, not which state was reached.
    open.waitWhile(SERVICE_START_PENDING);
    return accepted ? 0 : 1;
}
