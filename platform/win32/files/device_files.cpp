/*
 * Opens devices and plain files behind one kind of handle. CreateFileA sends names that begin with
 * "\\.\" to openDevice, which asks the installed opener for a DeviceFile, and all others to
 * openPlain, which maps the path and opens a descriptor. Both wrap the result in an OpenFile,
 * which frees it when destroyed. DeviceIoControl finds that object again and forwards the request
 * if it holds a device. SetDeviceOpener has to run before a device can be opened.
 */
#include "platform/win32/files/device_files.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/win32/files/file_attributes.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/last_error.h"

namespace {

// An open file: a device, whose requests run outside the handle table's lock, or a file on
// the mapped drive. Closing the last reference closes it.
class OpenFile : public w32::KernelObject {
  public:
    static constexpr w32::HandleType kType = w32::HandleType::File;
    explicit OpenFile(std::unique_ptr<w32::DeviceFile> device)
        : KernelObject(kType), device_(std::move(device)) {}
    // Holds either a device or a descriptor: this form leaves device_ null, the other leaves fd_
    // at -1, which the destructor takes as nothing to close.
    OpenFile(int fd, std::string deleteOnClose)
        : KernelObject(kType), fd_(fd), deleteOnClose_(std::move(deleteOnClose)) {}
    ~OpenFile() override {
        if (fd_ >= 0)
            ::close(fd_);
        if (!deleteOnClose_.empty())
            ::unlink(deleteOnClose_.c_str());
    }
    w32::DeviceFile* device() const { return device_.get(); }

  private:
    std::unique_ptr<w32::DeviceFile> device_;
    int fd_ = -1;
    std::string deleteOnClose_;  // the real path, when the file goes at its close
};

std::mutex openerMutex;
w32::DeviceOpener deviceOpener;

HANDLE failWith(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// "\\.\NAME": a dynamically loaded driver of Windows 9x ("NAME.vxd") is the device NAME of
// its running driver; no driver file is loaded here.
HANDLE openDevice(std::string name) {
    // "kran.vxd" becomes "kran"; a bare ".vxd" is left alone, since cutting it would leave no
    // name.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".vxd") == 0)
        name.resize(name.size() - 4);
    // The opener is copied under the lock and called outside it, so a slow open does not block
    // others and the opener may itself call SetDeviceOpener without deadlock.
    w32::DeviceOpener opener;
    {
        std::lock_guard lock(openerMutex);
        opener = deviceOpener;
    }
    // The answer when no opener is set, or when one returns no device without setting an error.
    DWORD error = ERROR_FILE_NOT_FOUND;
    std::unique_ptr<w32::DeviceFile> device = opener ? opener(name, error) : nullptr;
    if (!device)
        return failWith(error);
    return w32::IssueHandle(std::make_shared<OpenFile>(std::move(device)));
}

// Translates the Win32 access and disposition into open flags. The path has already been matched
// without regard to case, so CREATE_NEW for "A.TXT" fails with ERROR_FILE_EXISTS if "a.txt" is
// there.
HANDLE openPlain(const char* name, DWORD access, DWORD disposition, DWORD flags) {
    const auto path = w32::RealPath(name);
    if (!path)
        return failWith(ERROR_PATH_NOT_FOUND);
    // Access with neither generic bit, such as 0, opens for reading, because a POSIX open needs
    // one of the three modes.
    int mode = O_RDONLY;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        mode = O_RDWR;
    else if (access & GENERIC_WRITE)
        mode = O_WRONLY;
    switch (disposition) {
        case CREATE_NEW:
            mode |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            mode |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            mode |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            mode |= O_TRUNC;
            break;
        default:
            return failWith(ERROR_INVALID_PARAMETER);
    }
    const int fd = ::open(path->c_str(), mode | O_CLOEXEC, 0644);
    if (fd < 0)
        return failWith(w32::ErrorOfErrno(errno));
    // The real path is kept rather than the Windows name, so a later SetDriveRoot cannot redirect
    // the deletion to another file.
    const bool deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
    return w32::IssueHandle(std::make_shared<OpenFile>(fd, deleteOnClose ? *path : ""));
}

}  // namespace

namespace w32 {

void SetDeviceOpener(DeviceOpener opener) {
    std::lock_guard lock(openerMutex);
    deviceOpener = std::move(opener);
}

}  // namespace w32

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
    if (!name || !*name)
        return failWith(ERROR_PATH_NOT_FOUND);
    // The prefix is four characters long, so name + 4 is the bare device name: "\\.\kranman" gives
    // "kranman".
    if (std::string_view(name).starts_with("\\\\.\\"))
        return openDevice(name + 4);
    return openPlain(name, access, disposition, flags);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                     DWORD outputLength, LPDWORD returned, LPOVERLAPPED) {
    // Starts as the answer for a handle that is no open file; a plain file gives
    // ERROR_INVALID_FUNCTION instead, as it has no device to ask.
    DWORD error = ERROR_INVALID_HANDLE;
    DWORD done = 0;
    if (const auto file = w32::FindObject<OpenFile>(device)) {
        error = file->device()
                    ? file->device()->control(code, input, inputLength, output, outputLength, done)
                    : ERROR_INVALID_FUNCTION;
    }
    // Written on failure as well, so the caller does not read a stale count; done stays 0 unless
    // the device sets it.
    if (returned)
        *returned = done;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// The event's own handle value, cut to 32 bits, serves as the driver's handle; 0 is kept for
// failure.
DWORD OpenVxDHandle(HANDLE event) {
    if (!w32::FindHandle(event, w32::HandleType::Event)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return DWORD(reinterpret_cast<uintptr_t>(event));
}
