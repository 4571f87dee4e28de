// The service control manager's calls over the service keys and the running states.
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/kernel/last_error.h"
#include "platform/win32/kernel/version.h"
#include "platform/win32/services/image_path.h"
#include "platform/win32/services/kernel_drivers.h"
#include "platform/win32/services/legacy_devices.h"
#include "platform/win32/services/service_handles.h"
#include "platform/win32/services/service_keys.h"
#include "platform/win32/services/service_runtime.h"
#include "platform/win32/services/services.h"

namespace {

using w32::ServiceConfig;
using w32::ServiceHandle;
using w32::ServiceHandles;
using w32::ServiceRuntime;

// The bits that send a start to a kernel driver host instead of startProgram.
constexpr DWORD kDriverTypes = SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER;
constexpr char kLocalSystem[] = "LocalSystem";

// Sets the last error and passes the result through, so a failing call can end in a single return
// statement.
template <typename T>
T failWith(DWORD error, T result) {
    SetLastError(error);
    return result;
}

BOOL failWith(DWORD error) {
    return failWith(error, BOOL(FALSE));
}

// The open service a handle names, with the right asked for.
std::optional<ServiceHandle> serviceHandle(SC_HANDLE handle, DWORD right) {
    auto found = ServiceHandles::instance().find(handle);
    // A manager handle is as invalid here as an unknown one, since it names no service.
    if (!found || found->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    // All bits of the right must have been requested at opening; a partial match is refused.
    if ((found->access & right) != right) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    return found;
}

// Accepts 1 to 256 characters. The name becomes one component of a registry path, so a slash or
// backslash is refused; a backslash would address a key further down.
bool validName(LPCSTR name) {
    if (!name || !*name)
        return false;
    const std::string_view text(name);
    return text.size() <= 256 && text.find_first_of("\\/") == std::string_view::npos;
}

// Takes exactly one base type. The interactive flag is allowed on programs only: 0x110 reduces to
// 0x10 and passes, while 0x101 reduces to the driver type 0x1, differs from the input and fails. A
// mix such as 0x30 matches no base type.
bool validType(DWORD type) {
    const DWORD base = type & ~SERVICE_INTERACTIVE_PROCESS;
    if (base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER)
        return base == type;
    return base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
}

// A double-null-terminated list; group names begin with '+'.
void readDependencies(LPCSTR list, ServiceConfig& config) {
    if (!list)
        return;
    // Set even for an empty list, so that "DependOnService" is still written, as an empty list.
    config.hasDependencies = true;
    // Each step skips one item and its terminator; the empty item at the end stops the loop. For
    // "a\0+b\0\0" the service a and the group b are collected.
    for (const char* item = list; *item; item += std::strlen(item) + 1) {
        if (*item == '+')
            config.dependOnGroup.emplace_back(item + 1);
        else
            config.dependOnService.emplace_back(item);
    }
}

// Which kernel started each running driver service, so that its stop goes to the same one.
std::mutex kernelsMutex;
// Guarded by kernelsMutex. An entry is added after a successful load and removed by stopDriver or
// ForgetDriversOf. The hosts are not owned, so a host must outlive its entries.
std::map<std::string, w32::KernelDriverHost*> kernels;

// Checks the image before involving the runtime, so a bad path or missing file is reported without
// any state change. The load itself is handed to the runtime as an operation.
LONG startDriver(const ServiceConfig& config) {
    const auto file = w32::ServiceImageFile(config);
    if (!file)
        return ERROR_PATH_NOT_FOUND;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error))
        return ERROR_FILE_NOT_FOUND;
    // The kernel is fixed at the time of the request, and the same pointer is used for the load
    // and the later record.
    w32::KernelDriverHost* kernel = &w32::CurrentKernel();
    const w32::DriverImage image{config.name, w32::ServiceKeyPath(config.name), *file};
    // Everything is captured by value, because the operation may run on the manager's thread after
    // this function's locals are gone.
    return ServiceRuntime::instance().start(config.name, [kernel, image, config] {
        const DWORD result = kernel->load(image);
        // The device and the kernel record are made only for a driver that loaded; a failed load
        // leaves nothing for a stop to undo.
        if (result == ERROR_SUCCESS) {
            w32::AddLegacyDevice(config);
            std::lock_guard lock(kernelsMutex);
            kernels[image.service] = kernel;
        }
        return result;
    });
}

// Runs as the runtime's stop operation. A service with no record, such as one already forgotten,
// is left alone and no kernel is called.
void stopDriver(const std::string& service) {
    w32::KernelDriverHost* kernel = nullptr;
    {
        std::lock_guard lock(kernelsMutex);
        const auto found = kernels.find(service);
        if (found == kernels.end())
            return;
        kernel = found->second;
        kernels.erase(found);
    }
    // Called after the lock is released, so a slow unload does not hold up other services' starts
    // and stops.
    kernel->unload(service);
}

}  // namespace

// Drops the records first, so a later stop no longer reaches this kernel, then tells the runtime
// that the services have stopped. The names are gathered under the lock and reported outside it,
// which avoids calling the runtime with kernelsMutex held.
void w32::ForgetDriversOf(KernelDriverHost& kernel) {
    std::vector<std::string> forgotten;
    {
        std::lock_guard lock(kernelsMutex);
        std::erase_if(kernels, [&](const auto& entry) {
            if (entry.second != &kernel)
                return false;
            forgotten.push_back(entry.first);
            return true;
        });
    }
    for (const std::string& service : forgotten)
        ServiceRuntime::instance().stopped(service);
}

namespace {

// No Windows program runs here: a start of an own-process service fails as Windows' does
// for a program file that is missing, or one it cannot run.
LONG startProgram(const ServiceConfig& config) {
    const auto file = w32::ServiceImageFile(config);
    std::error_code error;
    if (!file || !std::filesystem::is_regular_file(*file, error))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

// Clears the caller's structure before the runtime fills in the state, so no old contents survive.
// The type comes from the registry and is 0 when the service's key can no longer be read.
void fillStatus(const std::string& service, SERVICE_STATUS& status) {
    const auto config = w32::ReadServiceKey(service);
    status = SERVICE_STATUS{};
    status.dwServiceType = config ? config->type : 0;
    ServiceRuntime::instance().status(service, status);
}

}  // namespace

// Only the local machine and its active database are served: null or an empty machine name means
// local, and a null database means "ServicesActive". The requested access is stored in the handle
// as given, and later calls check against it.
SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) {
    if (w32::CurrentWindowsVersion().platform_id != VER_PLATFORM_WIN32_NT)
        return failWith(ERROR_CALL_NOT_IMPLEMENTED, SC_HANDLE(nullptr));
    if (machine && *machine)
        return failWith(ERROR_INVALID_COMPUTERNAME, SC_HANDLE(nullptr));
    if (database && strcasecmp(database, "ServicesActive") != 0)
        return failWith(ERROR_DATABASE_DOES_NOT_EXIST, SC_HANDLE(nullptr));
    return ServiceHandles::instance().open(ServiceHandle{true, {}, access});
}

// Checks run from the handle to the arguments to the stored state, so the first failing one
// decides the error and nothing is written before all have passed. The new key is written before
// the handle is opened.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR name, LPCSTR displayName, DWORD access,
                         DWORD type, DWORD start, DWORD errorControl, LPCSTR binaryPath,
                         LPCSTR group, LPDWORD tag, LPCSTR dependencies, LPCSTR account,
                         LPCSTR /*password: LocalSystem and drivers have none, and none is kept*/) {
    const auto scm = ServiceHandles::instance().find(manager);
    if (!scm || !scm->manager)
        return failWith(ERROR_INVALID_HANDLE, SC_HANDLE(nullptr));
    if ((scm->access & SC_MANAGER_CREATE_SERVICE) == 0)
        return failWith(ERROR_ACCESS_DENIED, SC_HANDLE(nullptr));
    if (!validName(name))
        return failWith(ERROR_INVALID_NAME, SC_HANDLE(nullptr));
    const bool driver = (type & kDriverTypes) != 0;
    // Drivers may use start values 0 to 4; programs only 2 to 4, since boot (0) and system (1)
    // start belong to drivers.
    if (!validType(type) || start > SERVICE_DISABLED || (!driver && start < SERVICE_AUTO_START) ||
        errorControl > SERVICE_ERROR_CRITICAL || !binaryPath || !*binaryPath) {
        return failWith(ERROR_INVALID_PARAMETER, SC_HANDLE(nullptr));
    }
    // An interactive service must run as LocalSystem. A null account passes because it is replaced
    // by LocalSystem below.
    if ((type & SERVICE_INTERACTIVE_PROCESS) && account && strcasecmp(account, kLocalSystem) != 0)
        return failWith(ERROR_INVALID_PARAMETER, SC_HANDLE(nullptr));
    // Comes before the mark is read, so the check sees the key as the sweep leaves it.
    ServiceRuntime::instance().sweep(name);
    if (w32::ServiceMarkedForDelete(name))
        return failWith(ERROR_SERVICE_MARKED_FOR_DELETE, SC_HANDLE(nullptr));

    ServiceConfig config;
    config.name = name;
    config.type = type;
    config.start = start;
    config.errorControl = errorControl;
    config.imagePath = binaryPath;
    config.group = group ? group : "";
    config.displayName = displayName && *displayName ? displayName : name;
    // A driver without an account keeps an empty name, for which no "ObjectName" value is written.
    config.objectName = account ? account : (driver ? "" : kLocalSystem);
    readDependencies(dependencies, config);
    if (const LONG error = w32::WriteServiceKey(config); error != ERROR_SUCCESS)
        return failWith(error, SC_HANDLE(nullptr));
    if (tag)
        *tag = 0;
    // Reported once for each service handle opened; CloseServiceHandle reports the matching close.
    ServiceRuntime::instance().opened(name);
    return ServiceHandles::instance().open(ServiceHandle{false, name, access});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access) {
    const auto scm = ServiceHandles::instance().find(manager);
    if (!scm || !scm->manager)
        return failWith(ERROR_INVALID_HANDLE, SC_HANDLE(nullptr));
    if (!validName(name))
        return failWith(ERROR_INVALID_NAME, SC_HANDLE(nullptr));
    ServiceRuntime::instance().sweep(name);
    // A key that has no "Type" reads as no service, so it cannot be opened.
    if (!w32::ReadServiceKey(name))
        return failWith(ERROR_SERVICE_DOES_NOT_EXIST, SC_HANDLE(nullptr));
    ServiceRuntime::instance().opened(name);
    return ServiceHandles::instance().open(ServiceHandle{false, name, access});
}

// The start arguments are ignored. The configuration is read afresh, so changes made to the key
// since the handle was opened take effect.
BOOL StartServiceA(SC_HANDLE service, DWORD, LPCSTR*) {
    const auto handle = serviceHandle(service, SERVICE_START);
    if (!handle)
        return FALSE;
    const auto config = w32::ReadServiceKey(handle->service);
    if (!config)
        return failWith(ERROR_SERVICE_DOES_NOT_EXIST);
    if (w32::ServiceMarkedForDelete(handle->service))
        return failWith(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (config->start == SERVICE_DISABLED)
        return failWith(ERROR_SERVICE_DISABLED);
    SERVICE_STATUS status{};
    ServiceRuntime::instance().status(handle->service, status);
    // Pending states are refused as well as running; a start needs a service that has fully
    // stopped.
    if (status.dwCurrentState != SERVICE_STOPPED)
        return failWith(ERROR_SERVICE_ALREADY_RUNNING);
    const LONG error = (config->type & kDriverTypes) ? startDriver(*config) : startProgram(*config);
    return error == ERROR_SUCCESS ? TRUE : failWith(error);
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    const auto handle = serviceHandle(service, SERVICE_QUERY_STATUS);
    if (!handle)
        return FALSE;
    if (!status)
        return failWith(ERROR_INVALID_PARAMETER);
    fillStatus(handle->service, *status);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    // The control selects the right to demand. Controls other than stop and interrogate map to 0
    // and are refused before the handle is even looked up.
    const DWORD right = control == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                        : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                 : 0;
    if (right == 0)
        return failWith(ERROR_INVALID_SERVICE_CONTROL);
    const auto handle = serviceHandle(service, right);
    if (!handle)
        return FALSE;
    LONG error = ERROR_SUCCESS;
    if (control == SERVICE_CONTROL_STOP) {
        const std::string name = handle->service;
        // The name is copied into the operation, which therefore does not depend on this call's
        // handle copy.
        error = ServiceRuntime::instance().stop(name, [name] { stopDriver(name); });
    } else {
        SERVICE_STATUS now{};
        ServiceRuntime::instance().status(handle->service, now);
        if (now.dwCurrentState == SERVICE_STOPPED)
            error = ERROR_SERVICE_NOT_ACTIVE;
    }
    // The status is filled in even when the control failed, so the caller can see the state that
    // caused it. The last error is set afterwards.
    if (status)
        fillStatus(handle->service, *status);
    return error == ERROR_SUCCESS ? TRUE : failWith(error);
}

// Only marks the service; this handle and others stay open and must still be closed.
BOOL DeleteService(SC_HANDLE service) {
    const auto handle = serviceHandle(service, DELETE);
    if (!handle)
        return FALSE;
    const LONG error = ServiceRuntime::instance().markForDelete(handle->service);
    return error == ERROR_SUCCESS ? TRUE : failWith(error);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    const auto closed = ServiceHandles::instance().close(handle);
    if (!closed)
        return failWith(ERROR_INVALID_HANDLE);
    // Manager handles were never reported as opened, so their close is not reported either.
    if (!closed->manager)
        ServiceRuntime::instance().closed(closed->service);
    return TRUE;
}
