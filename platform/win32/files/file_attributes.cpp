/*
 * Presents Windows file attributes for real files. Read-only and directory come from the file's
 * mode, while hidden, system and archive are stored in an extended attribute or, where the file
 * system has none, in a table in memory. AttributesOf merges these sources, and SetAttributesOf
 * splits a request between them. ErrorOfErrno gives the Win32 errors for this file and for
 * CreateFileA.
 */
#include "platform/win32/files/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/win32/files/device_files.h"
#include "platform/win32/files/file_search.h"

namespace w32 {

namespace {

constexpr char kAttributeName[] = "user.w36x.attributes";
// The bits with no counterpart in a Unix mode. Others are masked off on writing, and again when
// the extended attribute is read, since other programs can change it.
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Bits of files on file systems without extended attributes, by device and inode.
std::mutex tableMutex;
// Lasts only as long as the process. Keying by device and inode rather than by path lets the bits
// follow a file through a rename.
std::map<std::pair<dev_t, ino_t>, DWORD> sideTable;

DWORD keptBits(const std::string& path, const struct stat& status) {
    DWORD bits = 0;
    const ssize_t length = getxattr(path.c_str(), kAttributeName, &bits, sizeof bits);
    // A value of another size is ignored. A file that never had the attribute also ends with 0;
    // only ENOTSUP leads to the table.
    if (length == sizeof bits)
        return bits & kKeptBits;
    if (length < 0 && errno == ENOTSUP) {
        std::lock_guard lock(tableMutex);
        const auto found = sideTable.find({status.st_dev, status.st_ino});
        return found == sideTable.end() ? 0 : found->second;
    }
    return 0;
}

DWORD keepBits(const std::string& path, const struct stat& status, DWORD bits) {
    if (setxattr(path.c_str(), kAttributeName, &bits, sizeof bits, 0) == 0)
        return ERROR_SUCCESS;
    if (errno != ENOTSUP)
        return ErrorOfErrno(errno);
    std::lock_guard lock(tableMutex);
    sideTable[{status.st_dev, status.st_ino}] = bits;
    return ERROR_SUCCESS;
}

}  // namespace

// Errors not listed become ERROR_INVALID_PARAMETER. EISDIR counts as denied access: it is what
// opening a directory for writing gives.
DWORD ErrorOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

std::optional<DWORD> AttributesOf(const std::string& realPath) {
    struct stat status {};
    if (stat(realPath.c_str(), &status) != 0)
        return std::nullopt;
    DWORD bits = keptBits(realPath, status);
    if (S_ISDIR(status.st_mode))
        bits |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit decides, so mode 0464 still reads as read-only.
    if (!(status.st_mode & S_IWUSR))
        bits |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands for the absence of all others, so it is never combined with
    // another bit.
    return bits == 0 ? FILE_ATTRIBUTE_NORMAL : bits;
}

DWORD SetAttributesOf(const std::string& realPath, DWORD attributes) {
    struct stat status {};
    if (stat(realPath.c_str(), &status) != 0)
        return ErrorOfErrno(errno);
    // Setting read-only removes all three write bits, but clearing it restores only the owner's:
    // 0664 becomes 0444 and then 0644.
    const mode_t writable = status.st_mode | S_IWUSR;
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY)
                            ? status.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                            : writable;
    // st_mode also carries the file type, which the mask 07777 removes before chmod. An unchanged
    // mode skips the call, so a caller who does not own the file is not refused for nothing.
    if (mode != status.st_mode && chmod(realPath.c_str(), mode & 07777) != 0)
        return ErrorOfErrno(errno);
    return keepBits(realPath, status, attributes & kKeptBits);
}

}  // namespace w32
