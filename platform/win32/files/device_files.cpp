#include "platform/win32/files/device_files.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "platform/win32/files/drive_root.h"
#include "platform/win32/kernel/last_error.h"

namespace {

struct PlainFile {
    int fd;
    std::string deleteOnClose;  // the real path, when the file goes at its close
};
using OpenFile = std::variant<std::shared_ptr<w32::DeviceFile>, PlainFile>;

class FileHandles {
  public:
    static FileHandles& instance() {
        static FileHandles handles;
        return handles;
    }
    HANDLE open(OpenFile file) {
        std::lock_guard lock(mutex_);
        last_ += 4;
        open_.emplace(last_, std::move(file));
        return reinterpret_cast<HANDLE>(kBase + last_);
    }
    // The open file, a device shared so that its requests run outside the table's lock.
    std::optional<OpenFile> find(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto found = open_.find(reinterpret_cast<uintptr_t>(handle) - kBase);
        if (found == open_.end())
            return std::nullopt;
        if (auto* device = std::get_if<std::shared_ptr<w32::DeviceFile>>(&found->second))
            return OpenFile(*device);
        return OpenFile(PlainFile{-1, {}});
    }
    std::optional<OpenFile> close(HANDLE handle) {
        std::lock_guard lock(mutex_);
        const auto found = open_.find(reinterpret_cast<uintptr_t>(handle) - kBase);
        if (found == open_.end())
            return std::nullopt;
        OpenFile file = std::move(found->second);
        open_.erase(found);
        return file;
    }

  private:
    static constexpr uintptr_t kBase = 0x7F000000u;
    std::mutex mutex_;
    std::unordered_map<uintptr_t, OpenFile> open_;
    uintptr_t last_ = 0;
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
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".vxd") == 0)
        name.resize(name.size() - 4);
    w32::DeviceOpener opener;
    {
        std::lock_guard lock(openerMutex);
        opener = deviceOpener;
    }
    DWORD error = ERROR_FILE_NOT_FOUND;
    std::unique_ptr<w32::DeviceFile> device = opener ? opener(name, error) : nullptr;
    if (!device)
        return failWith(error);
    return FileHandles::instance().open(std::shared_ptr<w32::DeviceFile>(std::move(device)));
}

DWORD errorOf(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

HANDLE openPlain(const char* name, DWORD access, DWORD disposition, DWORD flags) {
    const auto path = w32::RealPath(name);
    if (!path)
        return failWith(ERROR_PATH_NOT_FOUND);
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
        return failWith(errorOf(errno));
    const bool deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
    return FileHandles::instance().open(PlainFile{fd, deleteOnClose ? path->string() : ""});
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
    if (std::string_view(name).starts_with("\\\\.\\"))
        return openDevice(name + 4);
    return openPlain(name, access, disposition, flags);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                     DWORD outputLength, LPDWORD returned, LPOVERLAPPED) {
    DWORD error = ERROR_INVALID_HANDLE;
    DWORD done = 0;
    if (const auto file = FileHandles::instance().find(device)) {
        const auto* d = std::get_if<std::shared_ptr<w32::DeviceFile>>(&*file);
        error = d ? (*d)->control(code, input, inputLength, output, outputLength, done)
                  : ERROR_INVALID_FUNCTION;
    }
    if (returned)
        *returned = done;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    auto file = FileHandles::instance().close(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (auto* plain = std::get_if<PlainFile>(&*file)) {
        ::close(plain->fd);
        if (!plain->deleteOnClose.empty())
            ::unlink(plain->deleteOnClose.c_str());
    }
    return TRUE;
}
