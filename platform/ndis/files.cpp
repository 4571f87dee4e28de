// Files opened by name from the host's driver file directory and mapped read-only.
//
// Names are plain file names: one with a path separator, a "..", a zero or a
// character outside 7-bit ASCII is not found. Only a regular file is opened; anything else
// (a FIFO, a device, a folder) reads as an error and is never waited for.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/ndis/host_access.h"

namespace {

struct OpenFile {
    int fd;
    UINT length;
    void* mapping = nullptr;
};

bool plainName(const NDIS_STRING& name, std::string& out) {
    for (USHORT i = 0; i < name.Length / 2; ++i) {
        const WCHAR c = name.Buffer[i];
        if (c == 0 || c >= 0x80 || c == u'/' || c == u'\\')
            return false;
        out.push_back(static_cast<char>(c));
    }
    return !out.empty() && out != "." && out != "..";
}

}  // namespace

using ndis::HostAccess;

extern "C" {

void NdisOpenFile(PNDIS_STATUS Status, PNDIS_HANDLE FileHandle, PUINT FileLength,
                  PNDIS_STRING FileName, NDIS_PHYSICAL_ADDRESS) {
    std::string name;
    *Status = NDIS_STATUS_FILE_NOT_FOUND;
    if (!FileName || !FileName->Buffer || !plainName(*FileName, name))
        return;
    const std::string path = HostAccess::fileDirectory() + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        close(fd);
        *Status = NDIS_STATUS_ERROR_READING_FILE;
        return;
    }
    *FileHandle = new OpenFile{fd, static_cast<UINT>(st.st_size)};
    *FileLength = static_cast<UINT>(st.st_size);
    *Status = NDIS_STATUS_SUCCESS;
}

void NdisMapFile(PNDIS_STATUS Status, PVOID* MappedBuffer, NDIS_HANDLE FileHandle) {
    auto* file = static_cast<OpenFile*>(FileHandle);
    *Status = NDIS_STATUS_FAILURE;
    if (HostAccess::faults().mapFileFails || file->mapping)
        return;
    // An empty file maps to an empty, valid address.
    static char empty;
    void* mapping = file->length == 0
                        ? &empty
                        : mmap(nullptr, file->length, PROT_READ, MAP_PRIVATE, file->fd, 0);
    if (mapping == MAP_FAILED)
        return;
    file->mapping = mapping;
    *MappedBuffer = mapping;
    *Status = NDIS_STATUS_SUCCESS;
}

void NdisUnmapFile(NDIS_HANDLE FileHandle) {
    auto* file = static_cast<OpenFile*>(FileHandle);
    if (file->mapping && file->length)
        munmap(file->mapping, file->length);
    file->mapping = nullptr;
}

void NdisCloseFile(NDIS_HANDLE FileHandle) {
    auto* file = static_cast<OpenFile*>(FileHandle);
    NdisUnmapFile(file);
    close(file->fd);
    delete file;
}

}  // extern "C"
