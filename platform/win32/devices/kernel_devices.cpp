/*
 * Connects user-mode device opens to the device objects of the kernel layer. OpenDevicesInKernel
 * installs openKernelDevice as the opener; it looks the name up and wraps the file and device
 * objects found in a KernelDevice. Each control call then builds a request, sends it to the
 * driver, waits if it is pending, and turns the resulting NTSTATUS into a Win32 error through
 * errorOf.
 */
#include "platform/win32/devices/kernel_devices.h"

#include <string>

#include "platform/ndis/kernel.h"
#include "platform/win32/files/device_files.h"

namespace w32 {

namespace {

// A status not listed ends as ERROR_INVALID_FUNCTION, the same answer as for a request the driver
// does not know.
DWORD errorOf(NTSTATUS status) {
    switch (status) {
        case STATUS_SUCCESS:
            return ERROR_SUCCESS;
        case STATUS_INVALID_DEVICE_REQUEST:
            return ERROR_INVALID_FUNCTION;
        case STATUS_INVALID_PARAMETER:
            return ERROR_INVALID_PARAMETER;
        case STATUS_NO_SUCH_DEVICE:
        case STATUS_OBJECT_NAME_NOT_FOUND:
            return ERROR_FILE_NOT_FOUND;
        case STATUS_OBJECT_NAME_INVALID:
            return ERROR_INVALID_NAME;
        case STATUS_INSUFFICIENT_RESOURCES:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

// Owns the reference on the file object that the lookup gave, and drops it when destroyed. The
// device pointer has no reference of its own here.
class KernelDevice : public DeviceFile {
  public:
    KernelDevice(PFILE_OBJECT file, PDEVICE_OBJECT device) : file_(file), device_(device) {}
    ~KernelDevice() override { ObfDereferenceObject(file_); }

    DWORD control(DWORD code, const void* input, DWORD inputLength, void* output,
                  DWORD outputLength, DWORD& returned) override {
        // The event and the status block live on this stack frame while the request points at
        // them, so control must not return while the request is pending; hence the wait without a
        // timeout.
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        IO_STATUS_BLOCK status{};
        PIRP irp =
            IoBuildDeviceIoControlRequest(code, device_, const_cast<void*>(input), inputLength,
                                          output, outputLength, FALSE, &done, &status);
        if (!irp)
            return ERROR_INVALID_PARAMETER;
        NTSTATUS result = IofCallDriver(device_, irp);
        if (result == STATUS_PENDING) {
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
            result = status.Status;
        }
        returned = NT_SUCCESS(result) ? DWORD(status.Information) : 0;
        return errorOf(result);
    }

  private:
    PFILE_OBJECT file_;
    PDEVICE_OBJECT device_;
};

std::unique_ptr<DeviceFile> openKernelDevice(std::string_view name, DWORD& error) {
    std::u16string path = u"\\Device\\";
    // Each byte is widened as unsigned: 0xE9 becomes U+00E9, where a signed char would give
    // 0xFFE9.
    for (char c : name)
        path += char16_t(static_cast<unsigned char>(c));
    UNICODE_STRING objectName;
    // objectName points into path's buffer without copying it, so path must stay alive and
    // unchanged until the lookup returns.
    RtlInitUnicodeString(&objectName, path.c_str());
    PFILE_OBJECT file = nullptr;
    PDEVICE_OBJECT device = nullptr;
    const NTSTATUS status = IoGetDeviceObjectPointer(&objectName, 0, &file, &device);
    if (!NT_SUCCESS(status)) {
        error = errorOf(status);
        return nullptr;
    }
    return std::make_unique<KernelDevice>(file, device);
}

}  // namespace

void OpenDevicesInKernel() {
    SetDeviceOpener(openKernelDevice);
}

}  // namespace w32
