/*
 * Answers the file search and attribute calls from the real file system. FindFirstFileA maps the
 * folder, reads its names once and keeps the matching ones in a FileSearch behind a handle; it and
 * FindNextFileA then take results from the same cursor until FindClose removes the object. File
 * details are read as each entry is handed out, not when the folder is listed. The two attribute
 * calls keep no state: they map the path and pass it on. Failures leave their reason in the last
 * error.
 */
#include "platform/win32/files/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/files/file_attributes.h"
#include "platform/win32/kernel/folders.h"
#include "platform/win32/kernel/handle_table.h"
#include "platform/win32/kernel/last_error.h"

namespace {

// '*' is any run of characters, '?' any one; letters match in either case.
bool matches(const char* pattern, const char* name) {
    if (*pattern == '\0')
        return *name == '\0';
    // The star either stands for nothing, or swallows one character and stays in force: "*.txt" on
    // "a.txt" swallows "a", then matches ".txt" literally.
    if (*pattern == '*')
        return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
    // Tested after the star, so "a*" still matches "a" while "a?" does not.
    if (*name == '\0')
        return false;
    // The casts matter: tolower is undefined for a negative char, which bytes from 0x80 up can be.
    const bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                             std::tolower(static_cast<unsigned char>(*name));
    return same && matches(pattern + 1, name + 1);
}

struct Entry {
    std::string name;
    std::string realPath;
};

// The list is fixed at construction, so files created later do not appear in a running search.
class FileSearch : public w32::KernelObject {
  public:
    static constexpr w32::HandleType kType = w32::HandleType::Find;
    explicit FileSearch(std::vector<Entry> entries)
        : KernelObject(kType), entries_(std::move(entries)) {}
    // The next entry that still exists, filled in; false at the end.
    bool next(WIN32_FIND_DATAA& found) {
        while (next_ < entries_.size()) {
            // The cursor moves on before the entry is tried, so a vanished file is skipped and not
            // tried again.
            const Entry& entry = entries_[next_++];
            if (fill(entry, found))
                return true;
        }
        return false;
    }

  private:
    static bool fill(const Entry& entry, WIN32_FIND_DATAA& found) {
        struct stat status {};
        const auto attributes = w32::AttributesOf(entry.realPath);
        if (!attributes || stat(entry.realPath.c_str(), &status) != 0)
            return false;
        found = WIN32_FIND_DATAA{};
        found.dwFileAttributes = *attributes;
        // FILETIME counts 100 ns steps from 1601; the constant is the distance to 1970. One second
        // after 1970 gives 116444736010000000.
        const uint64_t ticks = 116444736000000000ull + uint64_t(status.st_mtim.tv_sec) * 10000000u +
                               uint64_t(status.st_mtim.tv_nsec) / 100u;
        found.ftLastWriteTime = FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
        found.ftCreationTime = found.ftLastWriteTime;
        found.ftLastAccessTime = found.ftLastWriteTime;
        // Directories report size 0. A file of 5 GiB (0x140000000) splits into high 1 and low
        // 0x40000000.
        const uint64_t size = S_ISDIR(status.st_mode) ? 0 : uint64_t(status.st_size);
        found.nFileSizeHigh = DWORD(size >> 32);
        found.nFileSizeLow = DWORD(size);
        // Copies the terminator too. It fits because FindFirstFileA drops names of MAX_PATH bytes
        // or more: 259 plus the terminator fills the field.
        std::memcpy(found.cFileName, entry.name.c_str(), entry.name.size() + 1);
        return true;
    }

    std::vector<Entry> entries_;
    size_t next_ = 0;
};

HANDLE failWith(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// "C:\" loses its drive part and leaves only separators, so it is a root; "C:\a\" is not.
bool isDriveRoot(std::string folder) {
    if (folder.size() >= 2 && folder[1] == ':')
        folder.erase(0, 2);
    return folder.find_first_not_of("\\/") == std::string::npos;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
    if (!pattern || !found)
        return failWith(ERROR_INVALID_PARAMETER);
    const std::string text(pattern);
    const size_t split = text.find_last_of("\\/");
    if (split == std::string::npos)
        return failWith(ERROR_PATH_NOT_FOUND);
    // Keeps the trailing separator, so "C:\*" yields the folder "C:\" and not "C:".
    const std::string folder = text.substr(0, split + 1);
    const std::string given = text.substr(split + 1);
    // The matcher would demand a dot for "*.*" and miss names without one.
    const std::string namePattern = given == "*.*" ? std::string(1, '*') : given;
    const auto real = w32::RealPath(folder.c_str());
    DIR* dir = real ? opendir(real->c_str()) : nullptr;
    if (!dir)
        return failWith(ERROR_PATH_NOT_FOUND);
    std::vector<std::string> names;
    // The dot names still pass through the pattern below, so "*.txt" leaves them out.
    if (!isDriveRoot(folder))
        names = {".", ".."};
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.size() < MAX_PATH)
            names.push_back(name);
    }
    closedir(dir);
    std::vector<Entry> entries;
    const std::string base = *real + "/";
    for (const std::string& name : names)
        if (matches(namePattern.c_str(), name.c_str()))
            entries.push_back(Entry{name, base + name});
    auto search = std::make_shared<FileSearch>(std::move(entries));
    // The handle is issued only after a first hit, so a failed search leaves the caller nothing to
    // close.
    if (!search->next(*found))
        return failWith(ERROR_FILE_NOT_FOUND);
    return w32::IssueHandle(std::move(search));
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found) {
    const auto object = w32::FindObject<FileSearch>(search);
    if (!object || !found) {
        // A bad handle is reported ahead of a null result pointer when both are wrong.
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->next(*found)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE search) {
    if (!w32::RemoveObject<FileSearch>(search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
    const auto real = name ? w32::RealPath(name) : std::nullopt;
    if (!real) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    const auto attributes = w32::AttributesOf(*real);
    if (!attributes) {
        // errno must be read before another call can overwrite it.
        SetLastError(w32::ErrorOfErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return *attributes;
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
    const auto real = name ? w32::RealPath(name) : std::nullopt;
    if (!real) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (const DWORD error = w32::SetAttributesOf(*real, attributes); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
